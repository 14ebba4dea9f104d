#include "workshop/LevelableStatDisplay.h"

#include "engine/audio/Audio.h"
#include "presentation/AudioManager.h"

#include <string>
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
// Copied only when the label shows something else, which is seldom: most frames refresh a
// stat that did not change.
void Show(const Ref<Text>& label, const std::string& text) {
    if (Text* t = label.Get(); t && t->text() != text) t->SetText(text);
}
}  // namespace

void LevelableStatDisplay::Refresh() {
    if (!stat) return;
    const LevelableStat& s = *stat;
    const int32_t level = s.Level();
    Show(nameDisplay, s.DisplayName);
    bool affordable = false;
    if (level < s.MaxLevel) {
        Show(effectDisplay, s.Effect(level) + " <color=green>> " + s.Effect(level + 1));
        Show(costDisplay, s.LevelCost ? s.LevelCost->DisplayString(level) : std::string());
        affordable = s.LevelCost && s.LevelCost->CanPay(level);
    } else {
        Show(effectDisplay, s.Effect(level) + " (MAX)");
        Show(costDisplay, maxText);
    }
    if (GraphicsSwitch* button = buttonGraphics.Get()) button->SetState(affordable ? 1 : 0);
    Show(levelDisplay, std::to_string(level) + "/" + std::to_string(s.MaxLevel));
}

void LevelableStatDisplay::TryLevelUp() {
    // At or past the maximum (a save may hold more than a later maximum allows): no purchase.
    if (!stat || stat->IsMaxed() || !stat->LevelCost) return;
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
