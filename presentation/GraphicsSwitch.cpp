#include "presentation/GraphicsSwitch.h"

#include <algorithm>
#include <iterator>

#include "engine/Fields.h"

namespace km {

KM_REGISTER_COMPONENT(GraphicsSwitch);

std::unique_ptr<GraphicsSwitch::SingleSwitch> GraphicsSwitch::SingleSwitch::Inverted(int) const {
    return nullptr;
}

std::string GraphicsSwitch::SingleSwitch::Describe() const {
    return "State " + std::to_string(forState) + ": " + std::string(TypeName());
}

void GraphicsSwitch::SingleSwitch::Visit(FieldVisitor& v) {
    v.Field("generateInversion", generateInversion);
    v.Field("forState", forState);
}

void GraphicsSwitch::Visit(FieldVisitor& v) {
    v.Field("defaultState", defaultState);
    if (v.IsReading() || !generated) {
        v.Field("switches", switches);
        if (v.IsReading()) {
            // A new list: its inversions are made afresh.
            generated = false;
            reachableStates.clear();
        }
        return;
    }
    // Written (and so copied) as the designer made it; the copy makes its own inversions.
    std::vector<std::unique_ptr<SingleSwitch>> made(
        std::make_move_iterator(switches.begin() + static_cast<std::ptrdiff_t>(designed_)),
        std::make_move_iterator(switches.end()));
    switches.resize(designed_);
    v.Field("switches", switches);
    for (auto& s : made) switches.push_back(std::move(s));
}

void GraphicsSwitch::Awake() {
    GenerateInversions();
    SetState(defaultState);
}

void GraphicsSwitch::GenerateInversions() {
    if (generated) return;
    generated = true;
    designed_ = switches.size();
    reachableStates.clear();
    auto reach = [this](int s) {
        if (std::find(reachableStates.begin(), reachableStates.end(), s) == reachableStates.end())
            reachableStates.push_back(s);
    };
    for (const auto& s : switches)
        if (s) reach(s->forState);
    reach(0);
    reach(1);
    std::vector<std::unique_ptr<SingleSwitch>> made;
    for (const auto& s : switches) {
        if (!s || !s->generateInversion) continue;
        for (int target : reachableStates) {
            if (target == s->forState) continue;
            if (auto inverse = s->Inverted(target)) made.push_back(std::move(inverse));
        }
    }
    for (auto& s : made) switches.push_back(std::move(s));
}

void GraphicsSwitch::SetState(int value) {
    GenerateInversions();
    if (value == state_) return;
    state_ = value;
    // A switch's change may set this state again (an opened panel refreshing its buttons);
    // the newest state then wins and the rest of this one is not applied over it.
    for (size_t i = 0; i < switches.size() && state_ == value; ++i)
        if (SingleSwitch* s = switches[i].get(); s && s->forState == value) s->Apply();
}

}  // namespace km
