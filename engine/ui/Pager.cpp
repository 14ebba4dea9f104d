/*
 * Rests a scroll view on whole pages by choosing a target page and leaving the motion to
 * ScrollRect. PagePositions is the shared measure: for each usable child it gives the content
 * position that centres it, and release, wheel, jump and settling all work from that list. A
 * release or wheel turn picks page_, and while no drag runs ScrollRect::Move calls Settle, which
 * springs the content towards that page. Positions are computed afresh on each call, so the target
 * follows layout changes.
 */
#include "engine/ui/Pager.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace km {

KM_REGISTER_COMPONENT(Pager);

namespace {
float Along(Vector2 v, int axis) {
    return axis == 0 ? v.x : v.y;
}
}  // namespace

// Filters children exactly as PagePositions does, so that while the view is Ready an index below
// this count fits that list too. Change both together.
int Pager::pageCount() const {
    RectTransform* c = content();
    if (!c) return 0;
    int n = 0;
    for (GameObject* child : c->gameObject()->children())
        if (child->activeSelf() && !child->IsDestroying() && child->GetComponent<RectTransform>())
            ++n;
    return n;
}

void Pager::PagePositions(std::vector<float>& out) const {
    out.clear();
    if (!Ready()) return;
    int axis = Axis();
    RectTransform& c = *content();
    // Resolved from anchors and offsets, like ContentBox, so pages are found where they will
    // be even before the layout step has placed a move made this frame.
    Box view = ViewBox();
    float viewMin = Along(view.min, axis), viewSize = Along(view.size(), axis);
    float lo = viewMin + Along(c.anchorMin(), axis) * viewSize + Along(c.offsetMin(), axis);
    float hi = viewMin + Along(c.anchorMax(), axis) * viewSize + Along(c.offsetMax(), axis);
    float ownSize = hi - lo;
    float ownMin =
        -Along(c.pivot(), axis) * ownSize;  // the content's own space: origin at its pivot
    // This and `now` shift equally when the content scrolls, so the results do not depend on the
    // current scroll position.
    float pivotInView = lo + Along(c.pivot(), axis) * ownSize;
    float scale = Along({c.transform().localScale().x, c.transform().localScale().y}, axis);
    float viewCentre = viewMin + viewSize * 0.5f;
    float now = Along(ContentPosition(), axis);
    for (GameObject* child : c.gameObject()->children()) {
        if (!child->activeSelf() || child->IsDestroying()) continue;
        auto* rt = child->GetComponent<RectTransform>();
        if (!rt) continue;
        float a0 = ownMin + Along(rt->anchorMin(), axis) * ownSize + Along(rt->offsetMin(), axis);
        float a1 = ownMin + Along(rt->anchorMax(), axis) * ownSize + Along(rt->offsetMax(), axis);
        float pivot = a0 + Along(rt->pivot(), axis) * (a1 - a0);
        float s =
            Along({child->transform().localScale().x, child->transform().localScale().y}, axis);
        // A page scales about its pivot, which moves its centre unless the pivot is in the middle:
        // a page from 0 to 100 with pivot 0 and scale 2 has its centre at 100.
        float centre = pivot + ((a0 + a1) * 0.5f - pivot) * s;
        // With a view 300 wide and three 300-wide pages side by side from the content's left edge,
        // pivot 0 and scale 1, the positions are 0, -300 and -600.
        out.push_back(now + viewCentre - (pivotInView + centre * scale));
    }
}

void Pager::ChangePage(int index) {
    if (index == page_) return;
    // Stored before the event, so a listener asking for currentPage() gets the new page.
    page_ = index;
    onPageChanged.Invoke(page_);
}

void Pager::SetPage(int index, bool animate) {
    int n = pageCount();
    if (n == 0) return;
    ChangePage(std::clamp(index, 0, n - 1));
    velocity_ = {};
    // The animated case ends here: Settle moves the content over the following frames, its spring
    // starting from rest.
    if (animate) return;
    std::vector<float> at;
    PagePositions(at);
    if (at.empty()) return;
    Vector2 p = ContentPosition();
    (Axis() == 0 ? p.x : p.y) = at[static_cast<size_t>(page_)];
    SetContentPosition(p);
}

void Pager::Start() {
    // The base class only checks the setup and records the scroll value. A stored page past the
    // last one is clamped by the jump below and reported as a change.
    ScrollRect::Start();
    // The page content names is where the pager opens, not somewhere it slides to.
    if (pageCount() > 0) SetPage(page_, false);
}

void Pager::OnBeginDrag(const PointerEvent& e) {
    wheel_ = 0;
    ScrollRect::OnBeginDrag(e);
}

void Pager::OnReleased() {
    std::vector<float> at;
    PagePositions(at);
    if (at.empty()) return;
    int axis = Axis();
    float now = Along(ContentPosition(), axis);
    // OnEndDrag has just put the release speed here; it is read before being cleared, as the
    // spring starts from rest.
    float speed = Along(velocity_, axis);
    velocity_ = {};
    auto nearest = [&] {
        size_t best = 0;
        for (size_t i = 1; i < at.size(); ++i)
            if (std::fabs(at[i] - now) < std::fabs(at[best] - now)) best = i;
        return static_cast<int>(best);
    };
    int target = nearest();
    if (std::fabs(speed) >= flickSpeed) {
        // The nearest page lying ahead in the flick's direction, if there is one.
        float dir = speed > 0 ? 1.0f : -1.0f;
        int ahead = -1;
        for (size_t i = 0; i < at.size(); ++i) {
            float d = (at[i] - now) * dir;
            // Pages within half a unit do not count as ahead. With pages at 0, -300 and -600, a
            // release at -40 moving at -800 picks page 1, although page 0 is nearer.
            if (d > 0.5f && (ahead < 0 || d < (at[static_cast<size_t>(ahead)] - now) * dir))
                ahead = static_cast<int>(i);
        }
        if (ahead >= 0) target = ahead;
    }
    ChangePage(target);
}

// Returning true makes Move skip its edge spring and inertia for this axis. The cross axis, or a
// pager without pages, returns false and scrolls like a plain view.
bool Pager::Settle(int axis, float& position, float& speed, float dt) {
    if (axis != Axis()) return false;
    std::vector<float> at;
    PagePositions(at);
    if (at.empty()) return false;
    page_ = std::clamp(page_, 0, static_cast<int>(at.size()) - 1);
    float target = at[static_cast<size_t>(page_)];
    if (position == target && speed == 0) return true;
    position = Spring(position, target, speed, snapTime, dt);
    // The spring only approaches its target, so the last half unit is closed at once when slow
    // enough.
    if (std::fabs(position - target) < 0.5f && std::fabs(speed) < 50) {
        position = target;
        speed = 0;
    }
    return true;
}

void Pager::OnScroll(const PointerEvent& e) {
    if (isDragging() || !Ready() || !isActiveAndEnabled()) return;
    float move = Along(WheelMove(e.scrollDelta), Axis());
    if (move == 0) return;
    if (wheel_ * move < 0) wheel_ = 0;  // turned back: start counting again
    wheel_ += move;
    // Fractions of a notch add up over events: 0.4 three times turns one page, and the surplus 0.2
    // is dropped.
    if (std::fabs(wheel_) < 1) return;
    wheel_ = 0;
    // The content moves with the wheel; the page it brings in is the one on that side.
    std::vector<float> at;
    PagePositions(at);
    if (at.size() < 2) return;
    float here = at[static_cast<size_t>(page_)];
    for (int step : {-1, 1}) {
        int j = page_ + step;
        if (j < 0 || j >= static_cast<int>(at.size())) continue;
        // Compares positions rather than indices, because pages may run either way along the axis.
        // With pages at 0 and -300, a move of -1 on page 0 picks page 1.
        if ((at[static_cast<size_t>(j)] - here) * move > 0) {
            SetPage(j);
            return;
        }
    }
}

void Pager::Visit(FieldVisitor& v) {
    ScrollRect::Visit(v);
    // Read straight into the field, with neither clamping nor an event; Start and Settle bring it
    // into range.
    v.Field("page", page_);
    v.Field("flickSpeed", flickSpeed);
    v.Field("snapTime", snapTime);
    if (v.IsReading()) snapTime = std::max(0.01f, snapTime);
}

}  // namespace km
