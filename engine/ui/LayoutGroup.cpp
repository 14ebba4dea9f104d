/*
 * Works out how much room a row, column or grid needs and where each child goes, one axis per
 * call. Measure turns the children's sizes into one LayoutSizes for the group; Arrange works the
 * same numbers out again from its arguments and writes each child's place through Place. Nothing
 * is kept between calls, so the children's sizes and the group size passed in must be current.
 * Starts are counted from the left or top, and only Place turns them into bottom-left positions.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace km {

KM_REGISTER_COMPONENT(HorizontalLayoutGroup);
KM_REGISTER_COMPONENT(VerticalLayoutGroup);
KM_REGISTER_COMPONENT(GridLayoutGroup);

namespace {

// Like std::clamp, but the lower bound wins when the bounds cross (a child's minimum is kept
// even when the room is smaller).
float ClampLowWins(float v, float lo, float hi) {
    // With v 100, lo 80 and hi 60 this gives 80, where std::clamp would be undefined.
    return v < lo ? lo : v > hi ? std::max(hi, lo) : v;
}

float& Along(Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
float Along(const Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

// Writes a child's place along one axis; `start` is measured from the left (x) or the top
// (y), as the alignment rules are written.
void Place(LayoutItem& c, int axis, float start, float length, Vector2 groupSize) {
    if (axis == 0) {
        c.position.x = start;
        c.placed.x = length;
    } else {
        // Positions count upwards from the bottom: in a group 100 high, a child 30 high starting
        // 10 below the top gets y 60.
        c.position.y = groupSize.y - start - length;
        c.placed.y = length;
    }
}

}  // namespace

// ---- LayoutGroup ----

void LayoutGroup::SetPadding(float left, float right, float top, float bottom) {
    Padding p{left, right, top, bottom};
    // Writing the same padding again must not count as a change, or the canvas would be laid out
    // for nothing.
    if (p.left == padding_.left && p.right == padding_.right && p.top == padding_.top &&
        p.bottom == padding_.bottom)
        return;
    padding_ = p;
    LayoutChanged();
}

float LayoutGroup::AlignmentAlong(int axis) const {
    // Relies on ChildAlignment listing three columns per row, top row first: BottomLeft is 6, so x
    // gives 0 and y gives 1.
    int a = static_cast<int>(alignment_);
    return (axis == 0 ? a % 3 : a / 3) * 0.5f;
}

float LayoutGroup::StartOffset(int axis, float required, float available) const {
    // With padding 10 and 10, a centred block of 100 in 200 has 80 to spare and starts at 50. A
    // block too long makes the surplus negative, so a centred one spills over both ends evenly.
    float surplus = available - (required + PaddingAlong(axis));
    return (axis == 0 ? padding_.left : padding_.top) + surplus * AlignmentAlong(axis);
}

void LayoutGroup::Visit(FieldVisitor& v) {
    v.Field("paddingLeft", padding_.left);
    v.Field("paddingRight", padding_.right);
    v.Field("paddingTop", padding_.top);
    v.Field("paddingBottom", padding_.bottom);
    v.Field("childAlignment", alignment_);
    // The subclasses call this from their own Visit, so this one mark covers their fields too.
    if (v.IsReading()) LayoutChanged();
}

// ---- rows and columns ----

LayoutSizes HorizontalOrVerticalLayoutGroup::ChildSizes(const LayoutItem& c, int axis) const {
    LayoutSizes s;
    if (ControlsChildSize(axis)) {
        s = c.sizes[axis];
    } else {
        // A child the group may not resize asks for exactly its current size, so it is neither
        // squeezed nor stretched.
        float now = Along(c.size, axis);
        s = {now, now, 0};
    }
    // Applies to uncontrolled children too: their slot grows, and they are aligned inside it at
    // their own size.
    if (axis == 0 ? expandWidth_ : expandHeight_) s.flexible = std::max(s.flexible, 1.0f);
    return s;
}

LayoutSizes HorizontalOrVerticalLayoutGroup::Measure(int axis,
                                                     const std::vector<LayoutItem>& children,
                                                     Vector2) const {
    float pad = PaddingAlong(axis);
    LayoutSizes total{pad, pad, 0};
    bool along = axis == axis_;
    for (const LayoutItem& c : children) {
        LayoutSizes s = ChildSizes(c, axis);
        if (along) {
            total.min += s.min;
            total.preferred += s.preferred;
            total.flexible += s.flexible;
        } else {
            total.min = std::max(total.min, s.min + pad);
            total.preferred = std::max(total.preferred, s.preferred + pad);
            total.flexible = std::max(total.flexible, s.flexible);
        }
    }
    // The empty check matters: size() - 1 is unsigned and would wrap to a huge gap count.
    if (along && !children.empty()) {
        float gaps = spacing_ * static_cast<float>(children.size() - 1);
        total.min += gaps;
        total.preferred += gaps;
    }
    // A child may set a minimum above its preferred size; this keeps the range Arrange
    // interpolates over from turning negative.
    total.preferred = std::max(total.preferred, total.min);
    return total;
}

void HorizontalOrVerticalLayoutGroup::Arrange(int axis, std::vector<LayoutItem>& children,
                                              Vector2 size) const {
    float length = Along(size, axis);
    bool controls = ControlsChildSize(axis);
    float align = AlignmentAlong(axis);
    if (axis != axis_) {
        // Across: each child on its own, in the room less padding.
        float inner = length - PaddingAlong(axis);
        for (LayoutItem& c : children) {
            LayoutSizes s = ChildSizes(c, axis);
            // In a length of 200 with 20 of padding, a child with minimum 30 and preferred 80 gets
            // 80, or the full 180 if it is flexible.
            float required = ClampLowWins(inner, s.min, s.flexible > 0 ? length : s.preferred);
            float start = StartOffset(axis, required, length);
            float now = Along(c.size, axis);
            if (controls)
                Place(c, axis, start, required, size);
            else
                Place(c, axis, start + (required - now) * align, now, size);
        }
        return;
    }
    // Along: the children share the room; from their minimums to their preferred sizes, and
    // what is left goes to the flexible ones (or is split by the alignment when none is).
    LayoutSizes total = Measure(axis, children, size);
    float pos = axis == 0 ? padding().left : padding().top;
    float perFlexible = 0;
    // The total already holds padding and gaps, so it compares directly with the full length.
    // StartOffset adds the padding itself, hence the subtraction below.
    float surplus = length - total.preferred;
    if (surplus > 0) {
        if (total.flexible > 0)
            perFlexible = surplus / total.flexible;
        else
            pos = StartOffset(axis, total.preferred - PaddingAlong(axis), length);
    }
    // With totals of 100 and 200 and a length of 150, t is 0.5, so a child asking for 40 to 100
    // gets 70. Below the total minimum t stays 0 and the children run past the end. Equal totals
    // also leave it 0, which avoids dividing by zero.
    float t = 0;
    if (total.min != total.preferred)
        t = std::clamp((length - total.min) / (total.preferred - total.min), 0.0f, 1.0f);
    // A column is written top-down and a row left to right; reversed, the last child leads.
    size_t n = children.size();
    for (size_t k = 0; k < n; ++k) {
        LayoutItem& c = children[reverse_ ? n - 1 - k : k];
        LayoutSizes s = ChildSizes(c, axis);
        float childLength = s.min + (s.preferred - s.min) * t + s.flexible * perFlexible;
        float now = Along(c.size, axis);
        if (controls)
            Place(c, axis, pos, childLength, size);
        else
            Place(c, axis, pos + (childLength - now) * align, now, size);
        // Advances by the slot, not by the size placed, so an uncontrolled child in a stretched
        // slot keeps the empty room around it.
        pos += childLength + spacing_;
    }
}

void HorizontalOrVerticalLayoutGroup::Visit(FieldVisitor& v) {
    LayoutGroup::Visit(v);
    v.Field("spacing", spacing_);
    v.Field("childControlWidth", controlWidth_);
    v.Field("childControlHeight", controlHeight_);
    v.Field("childForceExpandWidth", expandWidth_);
    v.Field("childForceExpandHeight", expandHeight_);
    v.Field("reverseArrangement", reverse_);
}

// ---- grid ----

void GridLayoutGroup::CellCounts(size_t count, Vector2 size, int& columns, int& rows) const {
    int n = static_cast<int>(std::min<size_t>(count, INT_MAX));
    auto fitting = [&](int axis) {
        float step = Along(cellSize_, axis) + Along(spacing_, axis);
        if (step <= 0) return INT_MAX;
        // N cells have only N - 1 gaps, so one gap is added before dividing: 320 wide with cells
        // of 100 and gaps of 10 gives 330 / 110, three columns. The small extra keeps float
        // rounding from losing a cell that fits exactly.
        float room = Along(size, axis) - PaddingAlong(axis) + Along(spacing_, axis) + 0.001f;
        return std::max(1, static_cast<int>(std::floor(room / step)));
    };
    auto ceilDiv = [](int a, int b) { return b > 0 ? (a + b - 1) / b : a; };
    if (constraint_ == GridConstraint::FixedColumnCount) {
        columns = constraintCount_;
        rows = std::max(1, ceilDiv(n, columns));
    } else if (constraint_ == GridConstraint::FixedRowCount) {
        rows = constraintCount_;
        columns = std::max(1, ceilDiv(n, rows));
    } else if (startAxis_ == GridAxis::Horizontal) {
        // Never more columns than children: three children where five would fit make a block three
        // wide, which is what gets aligned. It also tames the INT_MAX from a step of zero or less.
        columns = std::clamp(fitting(0), 1, std::max(1, n));
        rows = std::max(1, ceilDiv(n, columns));
    } else {
        rows = std::clamp(fitting(1), 1, std::max(1, n));
        columns = std::max(1, ceilDiv(n, rows));
    }
}

LayoutSizes GridLayoutGroup::Measure(int axis, const std::vector<LayoutItem>& children,
                                     Vector2 size) const {
    int n = static_cast<int>(children.size());
    float pad = PaddingAlong(axis), cell = Along(cellSize_, axis), gap = Along(spacing_, axis);
    auto span = [&](int cells) { return cells > 0 ? pad + cell * cells + gap * (cells - 1) : pad; };
    auto ceilDiv = [](int a, int b) { return b > 0 ? (a + b - 1) / b : a; };
    if (axis == 0) {
        // A flexible grid can shrink to one column but prefers a roughly square block: 10 children
        // ask for 4 columns.
        int minColumns = 1,
            preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
        if (constraint_ == GridConstraint::FixedColumnCount)
            minColumns = preferredColumns = constraintCount_;
        else if (constraint_ == GridConstraint::FixedRowCount)
            minColumns = preferredColumns = ceilDiv(n, constraintCount_);
        if (n == 0) minColumns = preferredColumns = 0;
        return {span(minColumns), span(preferredColumns), 0};
    }
    // The height follows from how many columns the current width holds.
    int columns = 1, rows = 1;
    // The x of `size` must already be the settled width here, or the rows would be counted for the
    // wrong number of columns.
    CellCounts(children.size(), size, columns, rows);
    if (constraint_ == GridConstraint::FixedRowCount)
        rows = constraintCount_;
    else
        rows = ceilDiv(n, columns);
    if (n == 0) rows = 0;
    float h = span(rows);
    return {h, h, 0};
}

void GridLayoutGroup::Arrange(int axis, std::vector<LayoutItem>& children, Vector2 size) const {
    if (children.empty()) return;
    int columns = 1, rows = 1;
    CellCounts(children.size(), size, columns, rows);
    int perLine = startAxis_ == GridAxis::Horizontal ? columns : rows;
    // The block counts whole lines, empty cells included, so a short last line starts level with
    // the others instead of being aligned by itself.
    Vector2 required{columns * cellSize_.x + (columns - 1) * spacing_.x,
                     rows * cellSize_.y + (rows - 1) * spacing_.y};
    float start = StartOffset(axis, Along(required, axis), Along(size, axis));
    bool fromFar = axis == 0
                       ? (corner_ == GridCorner::TopRight || corner_ == GridCorner::BottomRight)
                       : (corner_ == GridCorner::BottomLeft || corner_ == GridCorner::BottomRight);
    float step = Along(cellSize_, axis) + Along(spacing_, axis);
    for (size_t i = 0; i < children.size(); ++i) {
        int k = static_cast<int>(i);
        int column = startAxis_ == GridAxis::Horizontal ? k % perLine : k / perLine;
        int row = startAxis_ == GridAxis::Horizontal ? k / perLine : k % perLine;
        int cell = axis == 0 ? column : row;
        // Mirrors the index: with three columns, cell 0 becomes 2, so filling starts at the right
        // and a short row leaves its gap on the left.
        if (fromFar) cell = (axis == 0 ? columns : rows) - 1 - cell;
        Place(children[i], axis, start + step * cell, Along(cellSize_, axis), size);
    }
}

void GridLayoutGroup::Visit(FieldVisitor& v) {
    LayoutGroup::Visit(v);
    v.Field("cellSize", cellSize_);
    v.Field("spacing", spacing_);
    v.Field("startCorner", corner_);
    v.Field("startAxis", startAxis_);
    v.Field("constraint", constraint_);
    v.Field("constraintCount", constraintCount_);
    // Reading bypasses the check in SetConstraint, and the count is used as a divisor, so it is
    // raised to 1 here as well.
    if (v.IsReading() && constraintCount_ < 1) {
        v.Error("constraintCount must be 1 or more");
        constraintCount_ = 1;
    }
}

}  // namespace km
