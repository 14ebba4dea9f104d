#pragma once
// Base of the UI elements a canvas draws (images, labels). `color` is the element's own
// colour; `tint` is a second factor that a button's pressed and disabled looks set, so an
// animation of the colour and a button's feedback never fight over one value.

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Math.h"
#include "engine/render/Affine2.h"
#include "engine/render/DrawList.h"
#include "engine/ui/Layout.h"

namespace km {

struct UiDrawContext {
    DrawList& list;
    Affine2 toScreen;  // from the element's own space
    Rect rect;         // in its own space
    float alpha = 1;   // the CanvasGroup alphas above the element, multiplied
};

class Graphic : public Component {
public:
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    Color color() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    Color tint() const { return tint_; }
    void SetTint(Color c) { tint_ = c; }
    Color drawnColor() const { return color_ * tint_; }
    // The colour drawn under groups fading to `alpha`.
    Color drawnColor(float alpha) const {
        Color c = drawnColor();
        c.a *= alpha;
        return c;
    }
    // Whether the element catches pointers (and so blocks what lies below it).
    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool r) { raycastTarget_ = r; }

    virtual void Draw(UiDrawContext& context) = 0;
    // Whether a point of the element's own space hits it (by default: inside its rectangle).
    virtual bool Hit(Vector2 local, const Rect& rect) const { return rect.Contains(local); }

    // The canvas lists the graphics of its tree when it lays out: joining or leaving it is a
    // change. Overrides call these.
    void OnEnable() override { LayoutSource::NoteChange(); }
    void OnDisable() override { LayoutSource::NoteChange(); }

    void Visit(FieldVisitor& v) override {
        v.Field("color", color_);
        v.Field("raycastTarget", raycastTarget_);
    }

private:
    Color color_{1, 1, 1, 1};
    Color tint_{1, 1, 1, 1};
    bool raycastTarget_ = true;
};

}  // namespace km
