#include "workshop/LevelableStatDisplay.h"

#include "engine/Fields.h"
#include "presentation/GraphicsSwitch.h"
#include "workshop/LevelableStat.h"

namespace km {

KM_REGISTER_COMPONENT(LevelableStatDisplay);

void LevelableStatDisplay::Visit(FieldVisitor& v) { v.Field("buttonGraphics", buttonGraphics); }

void LevelableStatDisplay::Update() {
    if (stat) Refresh();
}

void LevelableStatDisplay::Refresh() {
    if (!stat) return;
    const LevelableStat& s = *stat;
    const int32_t level = s.Level();
    nameDisplay = s.DisplayName;
    bool affordable = false;
    if (level < s.MaxLevel) {
        effectDisplay = s.Effect(level) + " <color=green>> " + s.Effect(level + 1);
        costDisplay = s.LevelCost ? s.LevelCost->DisplayString(level) : std::string();
        affordable = s.LevelCost && s.LevelCost->CanPay(level);
    } else {
        effectDisplay = s.Effect(level) + " (MAX)";
        costDisplay = "MAX";
    }
    if (GraphicsSwitch* button = buttonGraphics.Get()) button->SetState(affordable ? 1 : 0);
    levelDisplay = std::to_string(level) + "/" + std::to_string(s.MaxLevel);
}

void LevelableStatDisplay::TryLevelUp() {
    // At or past the maximum (a save may hold more than a later maximum allows): no purchase.
    if (!stat || stat->IsMaxed() || !stat->LevelCost) return;
    std::shared_ptr<LevelableStat> bought = stat;
    int32_t level = bought->Level();
    bought->LevelCost->TryPay(level, [bought](bool paid) {
        if (paid) bought->SetLevel(bought->Level() + 1);
    });
}

}  // namespace km
