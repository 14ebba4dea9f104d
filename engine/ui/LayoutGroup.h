#pragma once
// Parents that place their children: a row (HorizontalLayoutGroup), a column
// (VerticalLayoutGroup) or a grid of equal cells (GridLayoutGroup), inside the group's
// rectangle less its padding, with spacing between children and the block aligned by
// childAlignment when it does not fill the rectangle. The children arranged are the active
// ones with a RectTransform that no LayoutElement marks ignoreLayout, in hierarchy order.
//
// A group also reports the size its children need (the sum along its axis, the largest
// across it, plus padding and spacing), so a parent group or a ContentSizeFitter can size it.
// The layout step calls Measure and Arrange, one axis at a time, widths first.

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Math.h"
#include "engine/ui/Layout.h"

namespace km {

// The sizes an element asks for along one axis: it never gets less than `min` if the room
// allows, `preferred` when there is enough, and a share of what is left over in proportion
// to `flexible`.
struct LayoutSizes {
    float min = 0, preferred = 0, flexible = 0;
};

// One child as its group sees it.
struct LayoutItem {
    LayoutSizes sizes[2];  // along x and y
    Vector2 size;          // its current size, kept by a group that does not control it
    // Set by Arrange: its bottom-left corner from the group's bottom-left corner, and its size.
    Vector2 position;
    Vector2 placed;
};

enum class ChildAlignment : uint8_t {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    BottomLeft,
    Bottom,
    BottomRight
};
template <>
struct EnumNames<ChildAlignment> {
    static constexpr std::string_view names[] = {"TopLeft",    "Top",    "TopRight",
                                                 "Left",       "Center", "Right",
                                                 "BottomLeft", "Bottom", "BottomRight"};
};

class LayoutGroup : public Component, public LayoutSource {
public:
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    struct Padding {
        float left = 0, right = 0, top = 0, bottom = 0;
    };
    Padding padding() const { return padding_; }
    void SetPadding(float left, float right, float top, float bottom);
    ChildAlignment childAlignment() const { return alignment_; }
    void SetChildAlignment(ChildAlignment a) { Set(alignment_, a); }

    // What the children need along `axis` (0 x, 1 y); `size` is the group's own current size
    // (a grid's height depends on how many columns its width holds).
    virtual LayoutSizes Measure(int axis, const std::vector<LayoutItem>& children,
                                Vector2 size) const = 0;
    // Places the children along `axis` inside a group of `size`.
    virtual void Arrange(int axis, std::vector<LayoutItem>& children, Vector2 size) const = 0;
    // Whether Arrange sets the children's sizes along `axis` (or only moves them).
    virtual bool ControlsChildSize(int axis) const = 0;

    void OnEnable() override { LayoutChanged(); }
    void OnDisable() override { LayoutChanged(); }
    void Visit(FieldVisitor& v) override;

protected:
    template <class T>
    void Set(T& field, T v) {
        if (field == v) return;
        field = v;
        LayoutChanged();
    }
    float PaddingAlong(int axis) const {
        return axis == 0 ? padding_.left + padding_.right : padding_.top + padding_.bottom;
    }
    // Where a block `required` long (padding not included) starts along `axis`, measured from
    // the left (x) or the top (y), when the group is `available` long.
    float StartOffset(int axis, float required, float available) const;
    // The alignment as a fraction along `axis`: 0 left or top, 1 right or bottom.
    float AlignmentAlong(int axis) const;

private:
    Padding padding_;
    ChildAlignment alignment_ = ChildAlignment::TopLeft;
};

// A row or a column. Along its axis the children share the room by their min, preferred and
// flexible sizes; across it each takes the room less padding (within its own sizes).
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing() const { return spacing_; }
    void SetSpacing(float s) { Set(spacing_, s); }
    // Whether the group sets its children's widths and heights (from their layout sizes), or
    // only places them at the size they have.
    bool childControlWidth() const { return controlWidth_; }
    bool childControlHeight() const { return controlHeight_; }
    void SetChildControlSize(bool width, bool height) {
        Set(controlWidth_, width);
        Set(controlHeight_, height);
    }
    // Whether children stretch to fill the room (as if each were flexible).
    bool childForceExpandWidth() const { return expandWidth_; }
    bool childForceExpandHeight() const { return expandHeight_; }
    void SetChildForceExpand(bool width, bool height) {
        Set(expandWidth_, width);
        Set(expandHeight_, height);
    }
    // Last child first (a column growing upwards, a row from the right).
    bool reverseArrangement() const { return reverse_; }
    void SetReverseArrangement(bool on) { Set(reverse_, on); }

    LayoutSizes Measure(int axis, const std::vector<LayoutItem>& children,
                        Vector2 size) const override;
    void Arrange(int axis, std::vector<LayoutItem>& children, Vector2 size) const override;
    bool ControlsChildSize(int axis) const override {
        return axis == 0 ? controlWidth_ : controlHeight_;
    }
    void Visit(FieldVisitor& v) override;

protected:
    explicit HorizontalOrVerticalLayoutGroup(int axis) : axis_(axis) {}

private:
    // A child's sizes along `axis` as this group uses them.
    LayoutSizes ChildSizes(const LayoutItem& c, int axis) const;

    int axis_;  // 0 a row, 1 a column
    float spacing_ = 0;
    bool controlWidth_ = true, controlHeight_ = true;
    bool expandWidth_ = true, expandHeight_ = true;
    bool reverse_ = false;
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    KM_COMPONENT(HorizontalLayoutGroup)
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(0) {}
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    KM_COMPONENT(VerticalLayoutGroup)
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(1) {}
};

enum class GridCorner : uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };
enum class GridAxis : uint8_t { Horizontal, Vertical };
enum class GridConstraint : uint8_t { Flexible, FixedColumnCount, FixedRowCount };
template <>
struct EnumNames<GridCorner> {
    static constexpr std::string_view names[] = {"TopLeft", "TopRight", "BottomLeft",
                                                 "BottomRight"};
};
template <>
struct EnumNames<GridAxis> {
    static constexpr std::string_view names[] = {"Horizontal", "Vertical"};
};
template <>
struct EnumNames<GridConstraint> {
    static constexpr std::string_view names[] = {"Flexible", "FixedColumnCount", "FixedRowCount"};
};

// Equal cells filled from startCorner along startAxis, wrapping to the next row (or column)
// when the rectangle holds no more, or after constraintCount columns (rows). Children take
// the cell size.
class GridLayoutGroup final : public LayoutGroup {
public:
    KM_COMPONENT(GridLayoutGroup)

    Vector2 cellSize() const { return cellSize_; }
    void SetCellSize(Vector2 s) { Set(cellSize_, s); }
    Vector2 spacing() const { return spacing_; }
    void SetSpacing(Vector2 s) { Set(spacing_, s); }
    GridCorner startCorner() const { return corner_; }
    void SetStartCorner(GridCorner c) { Set(corner_, c); }
    GridAxis startAxis() const { return startAxis_; }
    void SetStartAxis(GridAxis a) { Set(startAxis_, a); }
    GridConstraint constraint() const { return constraint_; }
    int constraintCount() const { return constraintCount_; }
    // A count below 1 is taken as 1.
    void SetConstraint(GridConstraint c, int count = 2) {
        Set(constraint_, c);
        Set(constraintCount_, count < 1 ? 1 : count);
    }

    LayoutSizes Measure(int axis, const std::vector<LayoutItem>& children,
                        Vector2 size) const override;
    void Arrange(int axis, std::vector<LayoutItem>& children, Vector2 size) const override;
    bool ControlsChildSize(int) const override { return true; }
    void Visit(FieldVisitor& v) override;

private:
    // Columns and rows for `count` children in a group of `size`.
    void CellCounts(size_t count, Vector2 size, int& columns, int& rows) const;

    Vector2 cellSize_{100, 100};
    Vector2 spacing_{};
    GridCorner corner_ = GridCorner::TopLeft;
    GridAxis startAxis_ = GridAxis::Horizontal;
    GridConstraint constraint_ = GridConstraint::Flexible;
    int constraintCount_ = 2;
};

}  // namespace km
