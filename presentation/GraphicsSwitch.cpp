#include "presentation/GraphicsSwitch.h"

#include "engine/Fields.h"

namespace km {

KM_REGISTER_COMPONENT(GraphicsSwitch);

void GraphicsSwitch::Visit(FieldVisitor& v) { v.Field("defaultState", defaultState); }

void GraphicsSwitch::Awake() { SetState(defaultState); }

void GraphicsSwitch::SetState(int value) {
    if (value == state_) return;
    state_ = value;
}

}  // namespace km
