/*
 * Chooses one of three ratios by the screen's class in every late update and passes it to the
 * fitter beside it, so a resized window needs no event.
 */
#include "presentation/DynamicAspect.h"

#include "engine/Fields.h"
#include "engine/ui/AspectRatioFitter.h"
#include "presentation/ScreenShape.h"

namespace km {

KM_REGISTER_COMPONENT(DynamicAspect);

float DynamicAspect::Aspect() const {
    return ByScreenClass(defaultAspect, xAspect, tabletAspect);
}

void DynamicAspect::LateUpdate() {
    // Only defaultAspect is tested: with defaultAspect 0 and xAspect 0.5 the fitter still keeps
    // its own ratio.
    if (defaultAspect == 0) return;
    if (auto* fitter = GetComponent<AspectRatioFitter>()) fitter->SetAspectRatio(Aspect());
}

void DynamicAspect::Visit(FieldVisitor& v) {
    v.Field("defaultAspect", defaultAspect);
    v.Field("xAspect", xAspect);
    v.Field("tabletAspect", tabletAspect);
}

}  // namespace km
