#include "presentation/ExitGameDialog.h"

#include "engine/Application.h"
#include "engine/ui/Button.h"

namespace km {

KM_REGISTER_COMPONENT(ExitGameDialog);

void ExitGameDialog::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("confirmButton", confirmButton);
    v.Field("cancelButton", cancelButton);
}

void ExitGameDialog::Awake() {
    Ref<ExitGameDialog> self(this);
    if (Button* yes = confirmButton.Get())
        yes->onClick.AddListener([self] {
            if (ExitGameDialog* d = self.Get()) d->ExitGame();
        });
    if (Button* no = cancelButton.Get())
        no->onClick.AddListener([self] {
            if (ExitGameDialog* d = self.Get()) d->Decline();
        });
}

void ExitGameDialog::Decline() {
    // Opened in the stack it goes back on its frame, like the back key; opened by other code
    // it simply closes.
    if (IsTopOfStack())
        StackBack();
    else
        CloseUI();
}

// The engine ends the frame it is in and then sends the quit to every component (the store
// writes, the shutdown flag goes up) before the scene is torn down.
void ExitGameDialog::ExitGame() {
    Application::Quit();
}

}  // namespace km
