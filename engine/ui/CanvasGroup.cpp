#include "engine/ui/CanvasGroup.h"

#include "engine/Fields.h"

namespace km {

KM_REGISTER_COMPONENT(CanvasGroup);

void CanvasGroup::Visit(FieldVisitor& v) {
    v.Field("alpha", alpha_);
    v.Field("interactable", interactable_);
    v.Field("blocksRaycasts", blocksRaycasts_);
    alpha_ = std::clamp(alpha_, 0.0f, 1.0f);
}

}  // namespace km
