#pragma once
// Keeps a layout box at a fixed width-to-height ratio: one side follows the other, or the box
// is the largest (FitInParent) or smallest (EnvelopeParent) of that shape around its parent's
// rectangle, centred. It sets only its own size, which the layout step then places.

#include <cstdint>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"

namespace km {

enum class AspectMode : uint8_t {
    None,
    WidthControlsHeight,
    HeightControlsWidth,
    FitInParent,
    EnvelopeParent
};
template <>
struct EnumNames<AspectMode> {
    static constexpr std::string_view names[] = {
        "None", "WidthControlsHeight", "HeightControlsWidth", "FitInParent", "EnvelopeParent"};
};

class AspectRatioFitter : public Component {
public:
    KM_COMPONENT(AspectRatioFitter)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    AspectMode aspectMode() const { return mode_; }
    void SetAspectMode(AspectMode m) { mode_ = m; }
    // Width / height; values at or below 0 leave the box alone.
    float aspectRatio() const { return ratio_; }
    void SetAspectRatio(float r) { ratio_ = r; }

    void LateUpdate() override;
    void Visit(FieldVisitor& v) override;

private:
    AspectMode mode_ = AspectMode::None;
    float ratio_ = 1;
};

}  // namespace km
