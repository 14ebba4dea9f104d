#pragma once
// "Do you want to exit the game?": confirming quits the way closing the window does, so the
// store writes the save on the way out; declining (or back) closes the dialog again.

#include "presentation/AnimateUI.h"

namespace km {

class Button;

class ExitGameDialog : public AnimateUI {
public:
    KM_COMPONENT(ExitGameDialog)

    // The dialog's buttons, wired when it wakes; either may be absent.
    Ref<Button> confirmButton;
    Ref<Button> cancelButton;

    void ExitGame();
    void Decline();

    void Awake() override;
    void Visit(FieldVisitor& v) override;
};

}  // namespace km
