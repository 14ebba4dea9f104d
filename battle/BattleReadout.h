#pragma once
// A plain read-out of the player's gold, experience and level for the battle sandbox, drawn
// as world text beside the field.

#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class BattleReadout : public Component {
public:
    KM_COMPONENT(BattleReadout)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    void Update() override;
    // The text shown now.
    static std::string Text();
};

}  // namespace km
