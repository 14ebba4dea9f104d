/*
 * Registers LayoutElement and lists its fields for a visitor; a read counts as a layout change
 * because it writes them without going through the setters.
 */
#include "engine/ui/LayoutElement.h"

#include "engine/Fields.h"

namespace km {

KM_REGISTER_COMPONENT(LayoutElement);

void LayoutElement::Visit(FieldVisitor& v) {
    v.Field("ignoreLayout", ignoreLayout_);
    v.Field("minWidth", min_.x);
    v.Field("minHeight", min_.y);
    v.Field("preferredWidth", preferred_.x);
    v.Field("preferredHeight", preferred_.y);
    v.Field("flexibleWidth", flexible_.x);
    v.Field("flexibleHeight", flexible_.y);
    if (v.IsReading()) LayoutChanged();
}

}  // namespace km
