#pragma once
// Counts the player's level-ups towards the rate-us offer: every level-up to level 2 or above,
// while the remote flag "Is_Rate_Us_Enabled" is on, is one RateUsScreen::TryOpen. It watches
// the game state's level once a frame, so a frame that brings several level-ups counts each.
// The level the save starts with is no level-up.

#include <cstdint>
#include <optional>

#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class RateUsTrigger : public Component {
public:
    KM_COMPONENT(RateUsTrigger)
    // After the game state, which turns experience into levels in its own update.
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    void Update() override;

private:
    std::optional<int32_t> lastLevel_;
};

}  // namespace km
