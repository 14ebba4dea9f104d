#pragma once
// Sets the sizes an element asks its layout group for, over what its text or its own group
// would report: a value below 0 leaves that one to them. With ignoreLayout the element is
// not arranged by its parent's group at all (it keeps its own anchors, for a badge over a
// row of icons).

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"
#include "engine/ui/Layout.h"

namespace km {

class LayoutElement : public Component, public LayoutSource {
public:
    KM_COMPONENT(LayoutElement)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    bool ignoreLayout() const { return ignoreLayout_; }
    void SetIgnoreLayout(bool on) { Set(ignoreLayout_, on); }
    // x is the width, y the height; below 0 means unset.
    Vector2 minSize() const { return min_; }
    Vector2 preferredSize() const { return preferred_; }
    Vector2 flexibleSize() const { return flexible_; }
    void SetMinSize(Vector2 s) { Set(min_, s); }
    void SetPreferredSize(Vector2 s) { Set(preferred_, s); }
    void SetFlexibleSize(Vector2 s) { Set(flexible_, s); }

    void OnEnable() override { LayoutChanged(); }
    void OnDisable() override { LayoutChanged(); }
    void Visit(FieldVisitor& v) override;

private:
    template <class T>
    void Set(T& field, T v) {
        if (field == v) return;
        field = v;
        LayoutChanged();
    }
    bool ignoreLayout_ = false;
    Vector2 min_{-1, -1}, preferred_{-1, -1}, flexible_{-1, -1};
};

}  // namespace km
