/*
 * Keeps a rectangle at a fixed aspect ratio by rewriting its size on each LateUpdate. One side
 * follows the other, or the rectangle is fitted inside or around its parent. Sizes are stored
 * relative to the span of the anchors, so each mode works out the wanted size and subtracts that
 * span.
 */
#include "engine/ui/AspectRatioFitter.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace km {

KM_REGISTER_COMPONENT(AspectRatioFitter);

namespace {

// Avoids marking the layout dirty with a change smaller than rounding.
void SetSizeIfChanged(RectTransform& rt, Vector2 size) {
    Vector2 old = rt.sizeDelta();
    if (std::fabs(old.x - size.x) > 1e-3f || std::fabs(old.y - size.y) > 1e-3f)
        rt.SetSizeDelta(size);
}

}  // namespace

void AspectRatioFitter::LateUpdate() {
    // Written as a negated test so that a NaN ratio is rejected along with zero and negative ones.
    if (mode_ == AspectMode::None || !(ratio_ > 0)) return;
    auto* rt = GetComponent<RectTransform>();
    if (!rt) return;
    GameObject* parentObject = gameObject()->parent();
    RectTransform* parent = parentObject ? parentObject->GetComponent<RectTransform>() : nullptr;
    Rect own = rt->rect();
    Vector2 parentSize = parent ? Vector2{parent->rect().width, parent->rect().height}
                                : Vector2{own.width, own.height};
    Vector2 span{(rt->anchorMax().x - rt->anchorMin().x) * parentSize.x,
                 (rt->anchorMax().y - rt->anchorMin().y) * parentSize.y};
    Vector2 size = rt->sizeDelta();

    switch (mode_) {
        case AspectMode::WidthControlsHeight:
            // With a width of 200, a ratio of 2 and anchors spanning 60 in height, the wanted
            // height is 100 and the stored value 40.
            size.y = own.width / ratio_ - span.y;
            break;
        case AspectMode::HeightControlsWidth:
            size.x = own.height * ratio_ - span.x;
            break;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent: {
            if (!parent) return;
            bool fit = mode_ == AspectMode::FitInParent;
            float w = parentSize.x, h = parentSize.y;
            // In a 400 by 200 parent with ratio 1, full width would need a height of 400. Fitting
            // therefore keeps the height and gives 200 by 200, while enveloping keeps the width
            // and gives 400 by 400.
            bool widthBound = (w / ratio_ <= h) == fit;
            if (widthBound)
                h = w / ratio_;
            else
                w = h * ratio_;
            // The size below is relative to the full parent, so the anchors must span all of it.
            // Testing first avoids setting values that already hold.
            if (rt->anchorMin().x != 0 || rt->anchorMin().y != 0 || rt->anchorMax().x != 1 ||
                rt->anchorMax().y != 1)
                rt->SetAnchors({0, 0}, {1, 1});
            if (rt->anchoredPosition().x != 0 || rt->anchoredPosition().y != 0)
                rt->SetAnchoredPosition({0, 0});
            size = {w - parentSize.x, h - parentSize.y};
            break;
        }
        case AspectMode::None:
            return;
    }
    SetSizeIfChanged(*rt, size);
}

void AspectRatioFitter::Visit(FieldVisitor& v) {
    v.Field("aspectMode", mode_);
    v.Field("aspectRatio", ratio_);
}

}  // namespace km
