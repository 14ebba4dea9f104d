/*
 * Turns a held pointer into a chain of one-shot timeouts. The first press queues Trigger after
 * firstWait; Trigger queues itself again after nextWaits and invokes onClick; the last release
 * cancels what is pending. callback_ holds that one pending timeout, and timers and listeners
 * reach the component through a Ref, so they do nothing once it is gone.
 */
#include "presentation/HoldableButton.h"

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"

namespace km {

KM_REGISTER_COMPONENT(HoldableButton);

void HoldableButton::Start() {
    auto* button = GetComponent<Button>();
    if (!button) return;
    button_ = Ref<Button>(button);
    Ref<HoldableButton> self(this);
    downListener_ = button->onPointerDown.AddListener([self] {
        if (auto* h = self.Get()) h->PointerDown();
    });
    upListener_ = button->onPointerUp.AddListener([self] {
        if (auto* h = self.Get()) h->PointerUp();
    });
}

void HoldableButton::PointerDown() {
    // Only the press that takes the count from 0 to 1 starts the timer; a second finger just
    // raises the count.
    if (isHolding++ > 0) return;
    Cancel();
    Ref<HoldableButton> self(this);
    callback_ = Utils::SetTimeout(
        [self] {
            if (auto* h = self.Get()) h->Trigger();
        },
        firstWait);
}

void HoldableButton::PointerUp() {
    // Stops at 0: a release can arrive after OnDisable has already cleared the count.
    if (isHolding > 0) --isHolding;
    if (isHolding == 0) Cancel();
}

void HoldableButton::Trigger() {
    auto* button = button_.Get();
    if (!button || isHolding == 0) return;
    Ref<HoldableButton> self(this);
    // Scheduled before the tap runs, so a tap that disables the button also cancels it.
    callback_ = Utils::SetTimeout(
        [self] {
            if (auto* h = self.Get()) h->Trigger();
        },
        nextWaits);
    button->onClick.Invoke();
}

void HoldableButton::Cancel() {
    Utils::RemoveTimeout(callback_);
    callback_ = Utils::TimeoutCallback::None();
}

void HoldableButton::OnDisable() {
    isHolding = 0;
    Cancel();
}

void HoldableButton::OnDestroy() {
    Cancel();
    if (auto* button = button_.Get()) {
        button->onPointerDown.RemoveListener(downListener_);
        button->onPointerUp.RemoveListener(upListener_);
    }
}

void HoldableButton::Visit(FieldVisitor& v) {
    v.Field("firstWait", firstWait);
    v.Field("nextWaits", nextWaits);
}

}  // namespace km
