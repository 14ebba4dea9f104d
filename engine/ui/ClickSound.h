#pragma once
// Gives a button its sound in content: every tap that clicks `button` (by default the Button
// on this object) plays the AudioSource on this object, e.g.
//   { "type": "AudioSource", "clip": "tap" }, { "type": "ClickSound", "button": "Upgrade" }
// A press that turns into a drag, or a tap on a button that is not interactable, clicks
// nothing and stays silent, and so does a disabled ClickSound. Without a button or a source
// the object is silent and says so once in the log.

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Ref.h"

namespace km {

class Button;

class ClickSound : public Component {
public:
    KM_COMPONENT(ClickSound)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    Ref<Button> button;

    // Plays the source as a click does; false when nothing played.
    bool Play();

    void OnEnable() override;
    void OnDisable() override;
    void Visit(FieldVisitor& v) override;

private:
    void Warn(const char* what);

    Ref<Button> listening_;  // the button the listener was added to
    int listener_ = 0;
    bool warned_ = false;
};

}  // namespace km
