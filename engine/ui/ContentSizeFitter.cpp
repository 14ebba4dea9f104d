/*
 * Reads and writes the fit modes, and reports a layout change after reading.
 */
#include "engine/ui/ContentSizeFitter.h"

namespace km {

KM_REGISTER_COMPONENT(ContentSizeFitter);

void ContentSizeFitter::Visit(FieldVisitor& v) {
    v.Field("horizontalFit", horizontal_);
    v.Field("verticalFit", vertical_);
    if (v.IsReading()) LayoutChanged();
}

}  // namespace km
