#pragma once
// The reusable upgrade row of the upgrade screens: one stat's name, its current and next
// effect, its price and its level out of the maximum, and a buy button. Shows nothing while
// no stat is set; the owning screen sets it.

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"

namespace km {

class GraphicsSwitch;
class LevelableStat;
class Text;

class LevelableStatDisplay : public Component {
public:
    KM_COMPONENT(LevelableStatDisplay)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    std::shared_ptr<LevelableStat> stat;
    Ref<GraphicsSwitch> buttonGraphics;  // state 1: affordable, 0: not (or maxed)
    Ref<Text> nameDisplay;
    Ref<Text> effectDisplay;
    Ref<Text> costDisplay;
    Ref<Text> levelDisplay;
    // Shown instead of the price once the stat is at its maximum (content).
    std::string maxText;

    // The buy button's handler. The level goes to the stat shown when the button was pressed,
    // even if a video price completes after the row moved on to another stat.
    void TryLevelUp();
    void Refresh();

    void Visit(FieldVisitor& v) override;
    void Update() override;
};

}  // namespace km
