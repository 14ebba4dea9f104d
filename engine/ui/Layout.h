#pragma once
// The UI layout step of the frame: after LateUpdate and deferred destruction, before render,
// each canvas whose tree changed since its last layout is laid out once. It is the only code
// that moves layout rectangles: rendering and hit-testing read what it resolved.
//
// "Constraints go down, sizes go up, the parent sets the position": sizes are measured from
// the leaves up (texts report the size of their laid-out text, groups the sum of their
// children), then each parent decides its children's rectangles from the top down. A child
// chooses its size within what its parent allows (a content size fitter, a layout element)
// and never its own position; layout groups are the parents that place. Widths are settled
// before heights, because a wrapped text's height depends on its width.
//
// "Changed" means any of: a field of a RectTransform, a text, a layout group, element or
// fitter; a moved, rotated or scaled transform; a child added, removed, re-parented,
// activated or deactivated; a component added or removed; the canvas's own rectangle (the
// screen size, its reference resolution); the fonts.

#include <cstdint>

namespace km {

class Scene;

// What a component that feeds layout derives from: its setters call LayoutChanged, which
// both marks this component (so its canvas notices) and opens the frame's quick test.
class LayoutSource {
public:
    uint32_t layoutVersion() const { return layoutVersion_; }
    // Any layout input anywhere changed; the layout step skips every canvas while this and
    // the transform change count stand still.
    static uint64_t changeCount() { return changes_; }
    static void NoteChange() { ++changes_; }
    // Sources destroyed so far. With changeCount, it tells a canvas that every source it
    // watched is still there at the version it saw, without looking at any of them.
    static uint64_t goneCount() { return gone_; }

protected:
    ~LayoutSource() { ++gone_; }
    void LayoutChanged() {
        ++layoutVersion_;
        ++changes_;
    }

private:
    uint32_t layoutVersion_ = 0;
    static inline uint64_t changes_ = 0;
    static inline uint64_t gone_ = 0;
};

class Layout {
public:
    // Frame step 8, after deferred destruction: lays out every enabled canvas of `scene`
    // whose tree changed.
    static void Run(Scene& scene);
};

}  // namespace km
