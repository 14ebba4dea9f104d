#pragma once
// Gives a layout box one of three aspect ratios by the shape of the screen, through the
// AspectRatioFitter on the same object. A defaultAspect of 0 switches the component off.

#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class DynamicAspect : public Component {
public:
    KM_COMPONENT(DynamicAspect)
    // Before the fitter, which sizes the box from the ratio in its own late update.
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Default;

    float defaultAspect = 0;
    float xAspect = 0;
    float tabletAspect = 0;

    float Aspect() const;

    void LateUpdate() override;
    void Visit(FieldVisitor& v) override;
};

}  // namespace km
