#pragma once
// The full-screen panel the built-in sponsor videos play on. Its clip is content: a row of
// frames (child objects with the sponsor's art), each shown for an equal share of the video
// while it slowly grows, under a progress bar. The close button appears only when the clip
// has played to its end; the back key closes it early, which earns nothing.
//
// While it plays, the ad manager has paused the battle and the audio; the panel runs on real
// time, so it plays on while the game stands still.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/SponsorVideoAds.h"
#include "presentation/AnimateUI.h"

namespace km {

class Image;
class GameObject;

class SponsorVideoPanel : public AnimateUI, public ISponsorVideoScreen {
public:
    KM_COMPONENT(SponsorVideoPanel)

    // ---- set in content ----
    float videoSeconds = 15;
    float frameGrowth = 0.08f;  // how much larger a frame is at the end of its share
    Ref<Image> progressBar;     // filled horizontally from 0 to 1 over the video
    Ref<Button> closeButton;    // hidden until the end
    Ref<Text> placementLabel;   // optional: which offer the video pays for
    // What the label says for each placement, in the player's words; a placement missing
    // here (or none) shows otherCaption.
    std::map<std::string, std::string> captions;
    std::string otherCaption;
    std::vector<Ref<GameObject>> frames;

    // The caption for a placement.
    std::string CaptionFor(std::string_view placement) const;

    // ---- state ----
    bool Playing() const { return playing_; }
    bool PlayedToEnd() const { return endReported_; }
    float Elapsed() const { return elapsed_; }

    bool Play(std::string_view placement, std::function<void()> ended,
              std::function<void()> closed) override;
    // The close button, or the back key (early: no reward).
    void Close();

    void OnBack() override { Close(); }
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void Visit(FieldVisitor& v) override;

private:
    void ShowFrame(float elapsed);
    bool playing_ = false;
    bool endReported_ = false;
    float elapsed_ = 0;
    std::function<void()> ended_;
    std::function<void()> closed_;
};

}  // namespace km
