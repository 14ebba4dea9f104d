#pragma once
// The map camera's scroller: the column scroller with the map's own limits, one pair for
// default, tall and tablet screens, scaled like the map by its aspect adapter. The map opens
// at its lowest point, where the road begins.

#include "presentation/Scroller.h"

namespace km {

class ChangeScaleByAspect;

class MapScroller : public Scroller {
public:
    KM_COMPONENT(MapScroller)

    float maxHeight = 18, maxHeightX = 18, maxHeightTablet = 18;
    float minHeight = 2, minHeightX = 2, minHeightTablet = 2;
    Ref<ChangeScaleByAspect> aspect;

    float MaxHeight() const override;
    float MinHeight() const override;
    float DefaultHeight() const override { return MinHeight(); }

    void Visit(FieldVisitor& v) override;

protected:
    int ItemCount() const override { return 0; }

private:
    float Pick(float normal, float tall, float tablet) const;
};

}  // namespace km
