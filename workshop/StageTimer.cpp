/*
 * Moves a fill ring and flashes a white one: Tap sends `large` to 1 and a timeout sends it back to
 * 0, while Update turns its current value into the ring's opacity and the object's scale.
 */
#include "workshop/StageTimer.h"

#include "engine/GameObject.h"
#include "engine/ui/Image.h"

namespace km {

KM_REGISTER_COMPONENT(StageTimer);

void StageTimer::Visit(FieldVisitor& v) {
    v.Field("filler", filler);
    v.Field("whiteRing", whiteRing);
}

void StageTimer::Awake() {
    large = std::make_unique<AnimateFloat>(0.0f, kFlashTime, false);
    baseScale_ = transform().localScale();
}

void StageTimer::OnDestroy() {
    Utils::RemoveTimeout(pending_);
}

void StageTimer::SetCurrent(float fill, bool /*isSpedUp*/) {
    if (Image* f = filler.Get()) f->SetFillAmount(fill);
}

float StageTimer::Fill() const {
    Image* f = filler.Get();
    return f ? f->fillAmount() : 0.0f;
}

void StageTimer::Tap() {
    // A tap during a flash cancels the earlier return, so the ring starts to fade kFlashTime after
    // the last tap.
    Utils::RemoveTimeout(pending_);
    large->Set(1, true);
    Ref<StageTimer> self(this);
    pending_ = Utils::SetTimeout(
        [self] {
            if (StageTimer* t = self.Get()) t->large->Set(0, true);
        },
        kFlashTime);
}

void StageTimer::Update() {
    float l = large->Current();
    if (Image* w = whiteRing.Get()) w->SetColor({1, 1, 1, l});
    // At full flash the object stands at 1.5 times its base scale.
    float s = 1 + 0.5f * l;
    transform().SetLocalScale(baseScale_ * s);
}

}  // namespace km
