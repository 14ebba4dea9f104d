#pragma once
// The visual state of a button, icon or panel as one integer (usually 0 or 1: disabled or
// enabled, locked or unlocked, unaffordable or affordable). Code sets State; the switch
// applies what the scene attached to that state.

#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class GraphicsSwitch : public Component {
public:
    KM_COMPONENT(GraphicsSwitch)

    // Differs from every real state, so the first assignment always applies.
    static constexpr int kUnsetState = -3456324;

    int defaultState = 0;  // applied when the component is created

    int State() const { return state_; }
    // Setting the current state again applies nothing.
    void SetState(int value);
    void SetState(bool on) { SetState(on ? 1 : 0); }

    void Visit(FieldVisitor& v) override;
    void Awake() override;

private:
    int state_ = kUnsetState;
};

}  // namespace km
