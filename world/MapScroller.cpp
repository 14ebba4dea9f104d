/*
 * Supplies the scroller with height limits chosen afresh at each call, so a change of screen shape
 * or map scale takes effect without any refresh.
 */
#include "world/MapScroller.h"

#include "core/Utils.h"
#include "engine/Fields.h"
#include "presentation/ChangeScaleByAspect.h"

namespace km {

KM_REGISTER_COMPONENT(MapScroller);

void MapScroller::Visit(FieldVisitor& v) {
    Scroller::Visit(v);
    v.Field("maxHeight", maxHeight);
    v.Field("maxHeightX", maxHeightX);
    v.Field("maxHeightTablet", maxHeightTablet);
    v.Field("minHeight", minHeight);
    v.Field("minHeightX", minHeightX);
    v.Field("minHeightTablet", minHeightTablet);
    v.Field("aspect", aspect);
}

float MapScroller::Pick(float normal, float tall, float tablet) const {
    float r = Utils::AspectRatio();
    float s = aspect.Get() ? aspect->Scale() : 1.0f;
    // A ratio of 0.75 takes the tablet value, 0.46 the tall one and 0.56 the normal one; 0.51 and
    // 0.7 themselves count as normal. Without an adapter the scale is 1.
    return s * (r > 0.7f ? tablet : r < 0.51f ? tall : normal);
}

float MapScroller::MaxHeight() const {
    return Pick(maxHeight, maxHeightX, maxHeightTablet);
}
float MapScroller::MinHeight() const {
    return Pick(minHeight, minHeightX, minHeightTablet);
}

}  // namespace km
