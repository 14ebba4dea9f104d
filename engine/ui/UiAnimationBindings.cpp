// What clips may drive on UI elements: colours of graphics, a subtree's alpha, image fill and
// the layout rectangle. Registered here so that the animation code never knows a UI type;
// the names are listed in engine/animation/AnimationBindings.h. Rotation needs nothing of its
// own: the transform's rotation binding turns an element about its pivot.

#include "engine/animation/AnimationBindings.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km {
namespace {

using AnimationBindings::OnComponent;

template <class G>
PropertyBinding ColorOf() {
    return OnComponent<G>(
        AnimValueKind::Color, [](G& g) { return AnimValue::Of(g.color()); },
        [](G& g, const AnimValue& v) { g.SetColor(v.AsColor()); });
}

PropertyBinding RectVector(Vector2 (RectTransform::*get)() const,
                           void (RectTransform::*set)(Vector2)) {
    return OnComponent<RectTransform>(
        AnimValueKind::Vector2, [get](RectTransform& r) { return AnimValue::Of((r.*get)()); },
        [set](RectTransform& r, const AnimValue& v) { (r.*set)(v.AsVector2()); });
}

const bool kRegistered = [] {
    AnimationBindings::Register("Graphic.color", ColorOf<Graphic>());
    AnimationBindings::Register("Image.color", ColorOf<Image>());
    AnimationBindings::Register("Text.color", ColorOf<Text>());
    AnimationBindings::Register(
        "Image.fillAmount",
        OnComponent<Image>(
            AnimValueKind::Float, [](Image& i) { return AnimValue::Of(i.fillAmount()); },
            [](Image& i, const AnimValue& v) { i.SetFillAmount(v.f[0]); }));
    AnimationBindings::Register(
        "CanvasGroup.alpha",
        OnComponent<CanvasGroup>(
            AnimValueKind::Float, [](CanvasGroup& g) { return AnimValue::Of(g.alpha()); },
            [](CanvasGroup& g, const AnimValue& v) { g.SetAlpha(v.f[0]); }));
    AnimationBindings::Register(
        "RectTransform.offsetMin",
        RectVector(&RectTransform::offsetMin, &RectTransform::SetOffsetMin));
    AnimationBindings::Register(
        "RectTransform.offsetMax",
        RectVector(&RectTransform::offsetMax, &RectTransform::SetOffsetMax));
    AnimationBindings::Register(
        "RectTransform.anchoredPosition",
        RectVector(&RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition));
    AnimationBindings::Register(
        "RectTransform.sizeDelta",
        RectVector(&RectTransform::sizeDelta, &RectTransform::SetSizeDelta));
    AnimationBindings::Register(
        "RectTransform.anchorMin",
        RectVector(&RectTransform::anchorMin, &RectTransform::SetAnchorMin));
    AnimationBindings::Register(
        "RectTransform.anchorMax",
        RectVector(&RectTransform::anchorMax, &RectTransform::SetAnchorMax));
    return true;
}();

}  // namespace
}  // namespace km
