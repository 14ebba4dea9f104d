#pragma once
// Repeats a button's tap while it is held: a short tap is the button's normal tap; holding it
// taps again after firstWait seconds and then every nextWaits seconds until the last pointer
// is released. Needs a Button on the same object.

#include "core/Utils.h"
#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class Button;

class HoldableButton : public Component {
public:
    KM_COMPONENT(HoldableButton)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    float firstWait = 0.5f;
    float nextWaits = 0.1f;
    // Pointers currently down on the button.
    int isHolding = 0;

    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Visit(FieldVisitor& v) override;

private:
    void PointerDown();
    void PointerUp();
    void Trigger();
    void Cancel();

    Ref<Button> button_;
    int downListener_ = 0, upListener_ = 0;
    Utils::TimeoutCallback callback_;
};

}  // namespace km
