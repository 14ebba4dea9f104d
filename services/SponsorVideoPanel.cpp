/*
 * Plays a timed slideshow as a sponsor video and reports its two outcomes through the callbacks
 * given to Play. Update advances the clock, moves the bar and frames, and at full length calls
 * ended once and reveals the close button. Close, or the panel's destruction, then calls closed
 * and frees the panel for another Play. A video closed before its full length never calls ended.
 */
#include "services/SponsorVideoPanel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace km {

KM_REGISTER_COMPONENT(SponsorVideoPanel);

void SponsorVideoPanel::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("videoSeconds", videoSeconds);
    v.Field("frameGrowth", frameGrowth);
    v.Field("progressBar", progressBar);
    v.Field("closeButton", closeButton);
    v.Field("placementLabel", placementLabel);
    v.Field("captions", captions);
    v.Field("otherCaption", otherCaption);
    v.Field("frames", frames);
}

void SponsorVideoPanel::Awake() {
    if (SponsorVideoScreen() && SponsorVideoScreen() != this)
        Log::Warning("sponsor videos: a second video panel takes over from the first");
    SetSponsorVideoScreen(this);
    // The listener holds a Ref rather than a bare pointer, so a tap after the panel is gone does
    // nothing.
    Ref<SponsorVideoPanel> self(this);
    if (Button* close = closeButton.Get()) {
        close->onClick.AddListener([self] {
            if (SponsorVideoPanel* p = self.Get()) p->Close();
        });
        close->gameObject()->SetActive(false);
    }
}

void SponsorVideoPanel::OnDestroy() {
    // A video cut off by the scene's end still closes, so the ad manager lets go of it.
    if (playing_) {
        playing_ = false;
        if (auto closed = std::move(closed_)) closed();
    }
    // Only the current holder unregisters; a panel replaced in Awake must not clear its successor.
    if (SponsorVideoScreen() == this) SetSponsorVideoScreen(nullptr);
    AnimateUI::OnDestroy();
}

bool SponsorVideoPanel::Play(std::string_view placement, std::function<void()> ended,
                             std::function<void()> closed) {
    // A refused call leaves the running video and its callbacks untouched, and calls neither of
    // the new ones.
    if (playing_) return false;
    playing_ = true;
    endReported_ = false;
    elapsed_ = 0;
    ended_ = std::move(ended);
    closed_ = std::move(closed);
    if (Text* label = placementLabel.Get()) label->SetText(CaptionFor(placement));
    if (Button* close = closeButton.Get()) close->gameObject()->SetActive(false);
    if (Image* bar = progressBar.Get()) bar->SetFillAmount(0);
    ShowFrame(0);
    OpenUI();
    return true;
}

std::string SponsorVideoPanel::CaptionFor(std::string_view placement) const {
    if (auto it = captions.find(std::string(placement)); it != captions.end()) return it->second;
    // The raw name is for analytics, never for the player.
    if (!placement.empty())
        Log::Warning("sponsor video: no caption for the placement '" + std::string(placement) +
                     "'; it shows the general one");
    return otherCaption;
}

void SponsorVideoPanel::Close() {
    if (!playing_) return;
    // Cleared before any callback runs, so a second Close returns at once and closed may start a
    // new Play.
    playing_ = false;
    if (!endReported_)
        Log::Info("sponsor video closed after " + std::to_string(elapsed_) + " s: no reward");
    CloseUI();
    ended_ = nullptr;
    if (auto closed = std::move(closed_)) closed();
}

// Gives each frame an equal share of the length and grows it during its turn. With 15 seconds and
// 3 frames a share is 5, so 7 seconds shows index 1, 0.4 through; a frameGrowth of 0.1 scales it
// to 1.04. At 15 the index is held at 2.
void SponsorVideoPanel::ShowFrame(float elapsed) {
    if (frames.empty()) return;
    const float length = std::max(videoSeconds, 0.01f);
    const float share = length / static_cast<float>(frames.size());
    const size_t current =
        std::min(frames.size() - 1, static_cast<size_t>(std::max(0.0f, elapsed) / share));
    const float within =
        std::clamp((elapsed - share * static_cast<float>(current)) / share, 0.0f, 1.0f);
    for (size_t i = 0; i < frames.size(); ++i) {
        GameObject* frame = frames[i].Get();
        if (!frame) continue;
        frame->SetActive(i == current);
        if (i == current) {
            const float s = 1 + frameGrowth * within;
            frame->transform().SetLocalScale({s, s, 1});
        }
    }
}

void SponsorVideoPanel::Update() {
    AnimateUI::Update();
    if (!playing_ || endReported_) return;
    // Unscaled time keeps the video running while the game's time scale is zero.
    elapsed_ += Time::unscaledDeltaTime();
    const float length = std::max(videoSeconds, 0.0f);
    if (Image* bar = progressBar.Get()) bar->SetFillAmount(length > 0 ? elapsed_ / length : 1);
    ShowFrame(elapsed_);
    if (elapsed_ < length) return;
    // Set before ended runs, so a Close from inside it does not log a lost reward.
    endReported_ = true;
    if (Button* close = closeButton.Get()) close->gameObject()->SetActive(true);
    // The ad manager may end the video from here; the panel stays until the player closes it.
    if (auto ended = std::move(ended_)) ended();
}

}  // namespace km
