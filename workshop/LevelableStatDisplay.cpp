/*
 * Draws the row of one upgradable stat and buys its next level. The row keeps no level of its own:
 * Update calls Refresh each frame, which reads the level from the stat and rewrites only texts
 * that changed. TryLevelUp pays first and raises the level once the payment is confirmed, and the
 * next Refresh shows the result. Without a `stat` nothing is drawn or bought.
 */
#include "workshop/LevelableStatDisplay.h"

#include "engine/audio/Audio.h"
#include "presentation/AudioManager.h"

#include <array>
#include <charconv>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "engine/Fields.h"
#include "engine/ui/Text.h"
#include "presentation/GraphicsSwitch.h"
#include "workshop/LevelableStat.h"

namespace km {

KM_REGISTER_COMPONENT(LevelableStatDisplay);

void LevelableStatDisplay::Visit(FieldVisitor& v) {
    v.Field("buttonGraphics", buttonGraphics);
    v.Field("nameDisplay", nameDisplay);
    v.Field("effectDisplay", effectDisplay);
    v.Field("costDisplay", costDisplay);
    v.Field("levelDisplay", levelDisplay);
    v.Field("maxText", maxText);
}

void LevelableStatDisplay::Update() {
    if (stat) Refresh();
}

namespace {
// Refreshed every frame: the joined text is built only when it differs from the one shown.
void Show(const Ref<Text>& label, std::initializer_list<std::string_view> pieces) {
    Text* t = label.Get();
    if (!t) return;
    std::string_view shown = t->text();
    size_t length = 0;
    for (std::string_view p : pieces) length += p.size();
    // Different lengths can't be the same text. With equal lengths the pieces are matched one
    // after another against the front of what is left, so "3/50" is compared without joining it.
    if (shown.size() == length) {
        bool same = true;
        for (std::string_view p : pieces) {
            if (shown.substr(0, p.size()) != p) {
                same = false;
                break;
            }
            shown.remove_prefix(p.size());
        }
        if (same) return;
    }
    std::string text;
    text.reserve(length);
    for (std::string_view p : pieces) text += p;
    t->SetText(std::move(text));
}

// The result points into `buf`, which must outlive it. Twelve characters hold any int32_t, the
// longest being "-2147483648" with eleven.
std::string_view Digits(int32_t value, std::array<char, 12>& buf) {
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return {buf.data(), static_cast<size_t>(end - buf.data())};
}
}  // namespace

void LevelableStatDisplay::Refresh() {
    if (!stat) return;
    const LevelableStat& s = *stat;
    const int32_t level = s.Level();
    Show(nameDisplay, {s.DisplayName});
    bool affordable = false;
    if (level < s.MaxLevel) {
        const std::string now = s.Effect(level);
        // The second effect text is a temporary that lives until the end of this statement, long
        // enough for Show to read the views.
        Show(effectDisplay, {now, " <color=green>> ", s.Effect(level + 1)});
        Show(costDisplay, {s.LevelCost ? s.LevelCost->DisplayString(level) : std::string()});
        affordable = s.LevelCost && s.LevelCost->CanPay(level);
    } else {
        Show(effectDisplay, {s.Effect(level), " (MAX)"});
        Show(costDisplay, {maxText});
    }
    if (GraphicsSwitch* button = buttonGraphics.Get()) button->SetState(affordable ? 1 : 0);
    std::array<char, 12> levelDigits, maxDigits;
    Show(levelDisplay, {Digits(level, levelDigits), "/", Digits(s.MaxLevel, maxDigits)});
}

void LevelableStatDisplay::TryLevelUp() {
    // At or past the maximum (a save may hold more than a later maximum allows): no purchase.
    if (!stat || stat->IsMaxed() || !stat->LevelCost) return;
    // Keeps the stat alive until the payment answers, and makes sure the stat paid for is the one
    // raised even if the row shows another by then.
    std::shared_ptr<LevelableStat> bought = stat;
    int32_t level = bought->Level();
    bought->LevelCost->TryPay(level, [bought](bool paid) {
        if (!paid) return;
        bought->SetLevel(bought->Level() + 1);
        // Through the sound manager when there is one, so the sound switch and the rate
        // limit apply to a held buy button too.
        if (AudioManager* audio = AudioManager::Instance()) audio->PlayEffect("UpgradeButtonClick");
        else Audio::PlayOneShot("UpgradeButtonClick");
    });
}

}  // namespace km
