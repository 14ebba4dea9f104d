#include "presentation/ChangeScaleByAspect.h"

#include "core/Utils.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "presentation/ScreenShape.h"

namespace km {

KM_REGISTER_COMPONENT(ChangeScaleByAspect);

ScreenClass CurrentScreenClass() {
    return ClassifyScreen(Utils::AspectRatio());
}

float ChangeScaleByAspect::Scale() const {
    return ByScreenClass(defaultScale, xScale, tabletScale);
}

// Late, so the scale a layout reads this frame is the one for this frame's screen.
void ChangeScaleByAspect::LateUpdate() {
    if (defaultScale == 0) return;
    float s = Scale();
    Vector3 current = transform().localScale();
    if (current.x != s || current.y != s || current.z != s) transform().SetLocalScale({s, s, s});
}

void ChangeScaleByAspect::Visit(FieldVisitor& v) {
    v.Field("defaultScale", defaultScale);
    v.Field("xScale", xScale);
    v.Field("tabletScale", tabletScale);
}

}  // namespace km
