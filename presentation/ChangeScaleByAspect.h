#pragma once
// Scales an element uniformly by the shape of the screen: one value for default, tall and
// tablet screens each. Re-evaluated every frame, so resizing the window takes effect at once.
// A defaultScale of 0 switches the component off (it then never touches the scale).

#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class ChangeScaleByAspect : public Component {
public:
    KM_COMPONENT(ChangeScaleByAspect)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    float defaultScale = 1;
    float xScale = 1;
    float tabletScale = 1;

    float Scale() const;

    void LateUpdate() override;
    void Visit(FieldVisitor& v) override;
};

}  // namespace km
