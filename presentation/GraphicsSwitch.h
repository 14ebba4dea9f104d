#pragma once
// The visual state of a button, icon or panel as one integer (usually 0 or 1: disabled or
// enabled, locked or unlocked, unaffordable or affordable; sometimes 2 or 3). Code sets the
// state; the switch applies the single switches content attached to that state, in order.
//
// A single switch marked generateInversion also yields its opposite for every other state
// the component knows of (those some switch targets, plus 0 and 1). The opposites are made
// once and appended after the designer's own switches, so for the same target in the same
// state the generated change runs last and wins. The kinds live in GraphicsSwitchKinds.h.
//
//   { "type": "GraphicsSwitch", "switches": [
//       { "type": "ImageSwitch", "forState": 1, "generateInversion": true,
//         "image": "Plate", "sprite": "ui/button", "invertedSprite": "ui/button_grey" },
//       { "type": "ComponentSwitch", "forState": 1, "generateInversion": true,
//         "target": "", "component": "Button", "isEnabled": true } ] }

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class GraphicsSwitch : public Component {
public:
    KM_COMPONENT(GraphicsSwitch)

    class SingleSwitch {
    public:
        virtual ~SingleSwitch() = default;
        bool generateInversion = false;
        int forState = 0;  // the state in which it applies

        virtual void Apply() = 0;
        // The opposite change for `state`, or null when the kind has none.
        virtual std::unique_ptr<SingleSwitch> Inverted(int state) const;

        virtual std::string_view TypeName() const = 0;
        // For logs: what the switch does and in which state.
        virtual std::string Describe() const;
        virtual void Visit(FieldVisitor& v);
    };

    // Differs from every real state, so the first assignment always applies.
    static constexpr int kUnsetState = -3456324;

    // Every state some single switch targets, then 0 and 1, each once, in the order first
    // added; empty until the inversions are generated.
    std::vector<int> reachableStates;
    int defaultState = 0;  // applied when the component is created
    std::vector<std::unique_ptr<SingleSwitch>> switches;
    bool generated = false;

    int State() const { return state_; }
    // Generates the inversions first if need be. Setting the current state again applies
    // nothing; a state no switch targets simply becomes current.
    void SetState(int value);
    void SetState(bool on) { SetState(on ? 1 : 0); }

    // Once per component: on creation or on the first state set, whichever comes first.
    void GenerateInversions();

    void Visit(FieldVisitor& v) override;
    void Awake() override;

private:
    int state_ = kUnsetState;
    // How many of `switches` the designer made; the rest are generated and not written out.
    size_t designed_ = 0;
};

}  // namespace km
