#include "engine/ui/Text.h"

#include "engine/Fields.h"
#include "engine/text/TextMesh.h"

namespace km {

KM_REGISTER_COMPONENT(Text);

void Text::Draw(UiDrawContext& ctx) {
    if (block_.text.empty()) return;
    Color c = drawnColor();
    if (c.a <= 0) return;
    const TextLayoutResult& layout = Layout(ctx.rect);
    Affine2 map = ctx.toScreen * Affine2::Translate({ctx.rect.x, ctx.rect.y});
    EmitText(ctx.list, layout, block_.fontId(), map, c);
}

void Text::Visit(FieldVisitor& v) {
    Graphic::Visit(v);
    block_.Visit(v);
}

}  // namespace km
