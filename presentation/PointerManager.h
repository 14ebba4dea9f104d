#pragma once
// The desktop hand cursor: a hand sprite follows the mouse through whichever camera's band it
// is over (the workshop column's or the battle's), pointing, or pressing while the left button
// is held. The key T hides and shows it.

#include <string>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"

namespace km {

class Camera;
class SpriteRenderer;

class PointerManager : public Component {
public:
    KM_COMPONENT(PointerManager)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    Ref<SpriteRenderer> handRender;
    std::string handPointer;
    std::string handClick;
    Ref<Camera> battleCamera;
    Ref<Camera> armoryCamera;
    bool handsOn = true;
    // World distance in front of the camera at which the hand is drawn.
    float depth = 4;

    void LateUpdate() override;
    void Visit(FieldVisitor& v) override;

private:
    void FindCameras();
};

}  // namespace km
