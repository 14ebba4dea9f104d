/*
 * Turns each laid-out glyph or inline sprite into one textured quad. EmitText settles the colour
 * and passes sprites to EmitInlineSprite, while characters are fetched as images for their size in
 * screen pixels. Without rotation, glyph quads are built directly in screen pixels; otherwise they
 * are built in box units and sent through the map. Anything whose image or texture is not found is
 * skipped, leaving its space in the line empty.
 */
#include "engine/text/TextMesh.h"

#include "engine/render/Renderer.h"
#include "engine/render/Textures.h"
#include "engine/text/Fonts.h"

namespace km {
namespace {

void EmitInlineSprite(DrawList& list, const LaidGlyph& g, const Affine2& map, float scale, float alpha) {
    std::string_view id = InlineSpriteId(g.sprite);
    const Sprite* s = id.empty() ? nullptr : Sprites::Find(id);
    const TextureInfo* tex = s ? Textures::Get(s->texture) : nullptr;
    if (!tex) return;
    float h = kInlineSpriteHeight * g.size;
    // Uses the same aspect rule as the layout, square when the region has no height, so the sprite
    // fills the cell reserved for it.
    float w = s->region.height > 0 ? h * s->region.width / s->region.height : h;
    float x0 = g.x + 0.025f * g.size, y0 = g.baseline - kInlineSpriteDrop * g.size;
    Vector2 corners[4] = {map.Apply({x0, y0}), map.Apply({x0 + w, y0}), map.Apply({x0 + w, y0 + h}),
                          map.Apply({x0, y0 + h})};
    float tw = static_cast<float>(tex->width), th = static_cast<float>(tex->height);
    float u0 = s->region.x / tw, u1 = (s->region.x + s->region.width) / tw;
    float v0 = s->region.y / th, v1 = (s->region.y + s->region.height) / th;
    // Corners run from bottom left to bottom right, top right and top left. The lower corners take
    // v1, since v grows downwards in the image while y grows upwards on screen.
    Vector2 uvs[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
    float pixels = h * scale;
    // The mip is chosen by texture pixels per screen pixel: a region 128 high shown 32 high gives
    // 4.
    uint8_t mip = RenderContext::MipFor(pixels > 0 ? s->region.height / pixels : 1);
    // The tint is white, so a colour tag affects a sprite only through its alpha.
    list.Quad(s->texture, mip, BlendMode::Alpha, corners, uvs, {1, 1, 1, alpha});
}

}  // namespace

void EmitText(DrawList& list, const TextLayoutResult& layout, int font, const Affine2& map, Color color) {
    float scale = map.Scale();
    // Also protects the division by `scale` further down.
    if (scale <= 0) return;
    bool snap = map.AxisAligned();
    for (const LaidGlyph& g : layout.glyphs) {
        // The two alphas multiply: a tag at 0.5 in a label at 0.5 draws at 0.25, so fading the
        // label fades tagged text too.
        Color c = g.hasColor ? Color{g.color.r, g.color.g, g.color.b, g.color.a * color.a} : color;
        if (c.a <= 0) continue;
        if (g.isSprite) {
            EmitInlineSprite(list, g, map, scale, c.a);
            continue;
        }
        int pixelSize = static_cast<int>(std::lround(g.size * scale));
        if (pixelSize < 2) continue;
        const GlyphImage* gi = Fonts::Glyph(font, pixelSize, g.character);
        if (!gi) continue;
        const TextureInfo* tex = Textures::Get(gi->texture);
        if (!tex) continue;
        // Centres the glyph in its cell: an advance of 12 in an mspace cell of 20 moves it 4 to
        // the right. Without mspace the two are equal and nothing shifts.
        float pen = g.x + (g.advance - g.glyphAdvance) * 0.5f;
        Vector2 corners[4];
        // Only the origin goes through the map. The image already has its screen size, so
        // whole-pixel offsets from a rounded origin put its edges on pixel boundaries.
        if (snap) {
            Vector2 origin = map.Apply({pen, g.baseline});
            float left = std::round(origin.x) + static_cast<float>(gi->left);
            float top = std::round(origin.y) + static_cast<float>(gi->top);
            float w = static_cast<float>(gi->width), h = static_cast<float>(gi->height);
            corners[0] = {left, top - h};
            corners[1] = {left + w, top - h};
            corners[2] = {left + w, top};
            corners[3] = {left, top};
        } else {
            // Converts image pixels back to box units, because the map scales them up again: at
            // scale 2, an image 30 pixels wide becomes 15 units and is drawn 30 wide.
            float k = 1.0f / scale;
            float left = pen + static_cast<float>(gi->left) * k, top = g.baseline + static_cast<float>(gi->top) * k;
            float w = static_cast<float>(gi->width) * k, h = static_cast<float>(gi->height) * k;
            corners[0] = map.Apply({left, top - h});
            corners[1] = map.Apply({left + w, top - h});
            corners[2] = map.Apply({left + w, top});
            corners[3] = map.Apply({left, top});
        }
        float tw = static_cast<float>(tex->width), th = static_cast<float>(tex->height);
        float u0 = static_cast<float>(gi->x) / tw, u1 = static_cast<float>(gi->x + gi->width) / tw;
        float v0 = static_cast<float>(gi->y) / th, v1 = static_cast<float>(gi->y + gi->height) / th;
        Vector2 uvs[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
        list.Quad(gi->texture, 0, BlendMode::Alpha, corners, uvs, c);
    }
}

}  // namespace km
