#pragma once
// Sizes its own element to its content: to the minimum or preferred size its text or layout
// group reports (a label that grows with its words, a panel that grows with its rows). It
// sets only the size, about the pivot; where the element sits stays its parent's business.
// Inside a layout group that controls the child's size on an axis, the group wins there.

#include <cstdint>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/ui/Layout.h"

namespace km {

enum class FitMode : uint8_t { Unconstrained, MinSize, PreferredSize };
template <>
struct EnumNames<FitMode> {
    static constexpr std::string_view names[] = {"Unconstrained", "MinSize", "PreferredSize"};
};

class ContentSizeFitter : public Component, public LayoutSource {
public:
    KM_COMPONENT(ContentSizeFitter)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    FitMode horizontalFit() const { return horizontal_; }
    FitMode verticalFit() const { return vertical_; }
    void SetHorizontalFit(FitMode m) { Set(horizontal_, m); }
    void SetVerticalFit(FitMode m) { Set(vertical_, m); }
    FitMode fit(int axis) const { return axis == 0 ? horizontal_ : vertical_; }

    void OnEnable() override { LayoutChanged(); }
    void OnDisable() override { LayoutChanged(); }
    void Visit(FieldVisitor& v) override;

private:
    void Set(FitMode& field, FitMode v) {
        if (field == v) return;
        field = v;
        LayoutChanged();
    }
    FitMode horizontal_ = FitMode::Unconstrained;
    FitMode vertical_ = FitMode::Unconstrained;
};

}  // namespace km
