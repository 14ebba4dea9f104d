#include "engine/ui/Text.h"

#include "engine/Fields.h"
#include "engine/text/TextMesh.h"

namespace km {

KM_REGISTER_COMPONENT(Text);

void Text::Draw(UiDrawContext& ctx) {
    if (block_.text.empty()) return;
    Color c = drawnColor(ctx.alpha);
    if (c.a <= 0) return;
    const TextLayoutResult& layout = Layout(ctx.rect);
    Affine2 map = ctx.toScreen * Affine2::Translate({ctx.rect.x, ctx.rect.y});
    EmitText(ctx.list, layout, block_.fontId(), map, c);
}

// A label that appears or goes changes the sizes its layout group adds up.
void Text::OnEnable() {
    Graphic::OnEnable();
    LayoutChanged();
}

void Text::OnDisable() {
    Graphic::OnDisable();
    LayoutChanged();
}

void Text::Visit(FieldVisitor& v) {
    Graphic::Visit(v);
    block_.Visit(v);
    if (v.IsReading()) LayoutChanged();
}

}  // namespace km
