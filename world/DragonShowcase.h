#pragma once
// Stages a dragon for screenshot scenes: sends the dragons of the windows it names off at
// once (or at `flyAt`), and opens one window a while later the way a tap on its dragon does.
// Only shot scenes carry it; the game never does.

#include <string>

#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class DragonShowcase : public Component {
public:
    KM_COMPONENT(DragonShowcase)

    float flyAt = 0.5f;  // real seconds after the start
    // The window (by its object's name) whose dragon is tapped, and when; "" taps none.
    std::string tap;
    float tapAt = 3;

    void Visit(FieldVisitor& v) override;
    void Start() override;
};

}  // namespace km
