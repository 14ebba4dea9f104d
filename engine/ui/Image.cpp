/*
 * Turns the element's rectangle into textured geometry on the draw list, computed afresh at each
 * Draw with nothing cached. Draw settles the colour and the fitted rectangle, then picks a path:
 * simple, sliced and straight fills all end in Piece as quads, while a partial radial fill builds
 * its own triangle fan. Positions and texture coordinates come from the same fractions of the
 * rectangle, so a partial fill uncovers the picture instead of squashing it. Local y runs upwards
 * and texture v downwards, so both routes flip v.
 */
#include "engine/ui/Image.h"

#include <cmath>
#include <vector>

#include "engine/Fields.h"
#include "engine/render/Renderer.h"
#include "engine/render/Textures.h"

namespace km {

KM_REGISTER_COMPONENT(Image);

namespace {

struct UvRect {
    float u0, v0, u1, v1;  // v0 at the top of the region
};

// Texture fractions of the sprite's region: x 64, width 64 in a texture 256 wide gives u 0.25 to
// 0.5. Without a sprite or a known texture it falls back to the full 0 to 1 range.
UvRect UvOf(const Sprite* s) {
    if (!s) return {0, 0, 1, 1};
    const TextureInfo* t = Textures::Get(s->texture);
    if (!t) return {0, 0, 1, 1};
    float w = static_cast<float>(t->width), h = static_cast<float>(t->height);
    return {s->region.x / w, s->region.y / h, (s->region.x + s->region.width) / w,
            (s->region.y + s->region.height) / h};
}

// A local rectangle part [x0, x1] x [y0, y1] showing the texture part [fx0, fx1] x [fy0, fy1]
// (fractions of the sprite, y from the bottom).
void Piece(UiDrawContext& ctx, const Sprite* s, const UvRect& uv, float x0, float y0, float x1,
           float y1, float fx0, float fy0, float fx1, float fy1, Color c) {
    // Empty parts are dropped here, so callers may pass zero-width borders or a collapsed middle.
    if (x1 <= x0 || y1 <= y0) return;
    Vector2 corners[4] = {ctx.toScreen.Apply({x0, y0}), ctx.toScreen.Apply({x1, y0}),
                          ctx.toScreen.Apply({x1, y1}), ctx.toScreen.Apply({x0, y1})};
    auto U = [&](float f) { return uv.u0 + (uv.u1 - uv.u0) * f; };
    auto V = [&](float f) { return uv.v1 + (uv.v0 - uv.v1) * f; };
    Vector2 uvs[4] = {{U(fx0), V(fy0)}, {U(fx1), V(fy0)}, {U(fx1), V(fy1)}, {U(fx0), V(fy1)}};
    uint8_t mip = 0;
    if (s) {
        // The right edge's length on screen stands for the piece's height: 128 texels over 32
        // pixels gives a ratio of 4. A piece of no height on screen uses 1, avoiding a division by
        // zero.
        float pixels = (corners[2] - corners[1]).Magnitude();
        float texels = s->region.height * (fy1 - fy0);
        mip = RenderContext::MipFor(pixels > 0 ? texels / pixels : 1);
    }
    ctx.list.Quad(s ? s->texture : 0, mip, BlendMode::Alpha, corners, uvs, c);
}

// The point where a ray from the centre at `angle` (radians, 0 = right, counter-clockwise)
// leaves the rectangle, in fractions of the rectangle.
Vector2 EdgePoint(float angle) {
    float dx = std::cos(angle), dy = std::sin(angle);
    // Stretches the direction until its larger component reaches 0.5, the half side. 0 degrees
    // gives (1, 0.5) and 45 degrees gives (1, 1), so diagonals meet the corners whatever the
    // rectangle's proportions.
    float t = 0.5f / std::max(std::fabs(dx), std::fabs(dy));
    return {0.5f + dx * t, 0.5f + dy * t};
}

}  // namespace

void Image::Draw(UiDrawContext& ctx) {
    Color c = drawnColor(ctx.alpha);
    if (c.a <= 0) return;
    const Sprite* s = sprite_.empty() ? nullptr : Sprites::Find(sprite_);
    Rect r = ctx.rect;
    if (s && preserveAspect_ && s->region.width > 0 && s->region.height > 0 && r.width > 0 &&
        r.height > 0) {
        float aspect = s->region.width / s->region.height;
        // A rectangle wider than the sprite keeps its height and is centred across: a square
        // sprite in 200 x 100 becomes 100 x 100, moved right by 50. Otherwise the width is kept
        // and the height centred.
        if (r.width / r.height > aspect) {
            float w = r.height * aspect;
            r = {r.x + (r.width - w) * 0.5f, r.y, w, r.height};
        } else {
            float h = r.width / aspect;
            r = {r.x, r.y + (r.height - h) * 0.5f, r.width, h};
        }
    }
    // Slicing needs a sprite to turn borders into texture fractions; without one the image is
    // drawn as a plain rectangle.
    if (type_ == ImageType::Sliced && s) {
        DrawSliced(ctx, *s, r, c);
    } else if (type_ == ImageType::Filled) {
        DrawFilled(ctx, s, r, c);
    } else {
        Piece(ctx, s, UvOf(s), r.x, r.y, r.x + r.width, r.y + r.height, 0, 0, 1, 1, c);
    }
}

void Image::DrawSliced(UiDrawContext& ctx, const Sprite& s, Rect r, Color c) {
    UvRect uv = UvOf(&s);
    float sw = s.region.width, sh = s.region.height;
    // Borders keep their size in canvas units, shrunk together when the rectangle is smaller.
    float l = border_.left, b = border_.bottom, rt = border_.right, t = border_.top;
    // Each axis shrinks on its own: borders of 20 and 20 in a width of 30 scale by 0.75 to 15
    // each, leaving no middle column.
    float kx = l + rt > r.width && l + rt > 0 ? r.width / (l + rt) : 1;
    float ky = b + t > r.height && b + t > 0 ? r.height / (b + t) : 1;
    float xs[4] = {r.x, r.x + l * kx, r.x + r.width - rt * kx, r.x + r.width};
    float ys[4] = {r.y, r.y + b * ky, r.y + r.height - t * ky, r.y + r.height};
    // Texture fractions use the unshrunk borders, so a shrunk border still shows its whole strip
    // of the sprite.
    float fxs[4] = {0, l / sw, 1 - rt / sw, 1};
    float fys[4] = {0, b / sh, 1 - t / sh, 1};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            Piece(ctx, &s, uv, xs[i], ys[j], xs[i + 1], ys[j + 1], fxs[i], fys[j], fxs[i + 1],
                  fys[j + 1], c);
}

void Image::DrawFilled(UiDrawContext& ctx, const Sprite* s, Rect r, Color c) {
    float f = fillAmount_;
    if (f <= 0) return;
    UvRect uv = UvOf(s);
    if (fillMethod_ == FillMethod::Horizontal) {
        // With origin 1 and f = 0.3 the part runs from 0.7 to 1, the right-hand 30 percent.
        float a = fillOrigin_ == 1 ? 1 - f : 0, b = fillOrigin_ == 1 ? 1 : f;
        Piece(ctx, s, uv, r.x + r.width * a, r.y, r.x + r.width * b, r.y + r.height, a, 0, b, 1, c);
        return;
    }
    if (fillMethod_ == FillMethod::Vertical) {
        float a = fillOrigin_ == 1 ? 1 - f : 0, b = fillOrigin_ == 1 ? 1 : f;
        Piece(ctx, s, uv, r.x, r.y + r.height * a, r.x + r.width, r.y + r.height * b, 0, a, 1, b,
              c);
        return;
    }
    if (f >= 1) {
        Piece(ctx, s, uv, r.x, r.y, r.x + r.width, r.y + r.height, 0, 0, 1, 1, c);
        return;
    }
    // Radial: a fan from the centre, from the origin's direction sweeping f of a turn.
    static const float kStart[4] = {-kPi / 2, 0, kPi / 2, kPi};
    // SetFillOrigin takes any integer, so the clamp keeps the index inside the table.
    float start = kStart[std::clamp(fillOrigin_, 0, 3)];
    float sweep = 2 * kPi * f * (fillClockwise_ ? -1.0f : 1.0f);
    std::vector<Vector2> fan{{0.5f, 0.5f}, EdgePoint(start)};
    // The rectangle's corners lie at odd multiples of 45 degrees: add those the sweep passes,
    // in sweep order.
    float dir = sweep < 0 ? -1.0f : 1.0f, end = start + sweep, quarter = kPi / 2;
    // Corner k lies at 45 + 90k degrees. Half a turn clockwise from the bottom starts at -90, so k
    // = -1.5 becomes -2: the corners at -135 and -225 are added and the loop stops before -315,
    // past the end at -270.
    float k = (start - kPi / 4) / quarter;
    k = dir > 0 ? std::floor(k) + 1 : std::ceil(k) - 1;
    for (int guard = 0; guard < 8; ++guard, k += dir) {
        float corner = kPi / 4 + k * quarter;
        if (dir * (corner - end) >= 0) break;
        if (dir * (corner - start) > 0) fan.push_back(EdgePoint(corner));
    }
    fan.push_back(EdgePoint(start + sweep));
    std::vector<DrawVertex> verts;
    std::vector<uint32_t> idx;
    for (const Vector2& p : fan) {
        Vector2 screen = ctx.toScreen.Apply({r.x + p.x * r.width, r.y + p.y * r.height});
        Vector2 t{uv.u0 + (uv.u1 - uv.u0) * p.x, uv.v1 + (uv.v0 - uv.v1) * p.y};
        verts.push_back(DrawList::Vertex(screen, t, c));
    }
    // Every triangle shares the centre, vertex 0; five fan points make three triangles.
    for (uint32_t i = 1; i + 1 < verts.size(); ++i) {
        idx.push_back(0);
        idx.push_back(i);
        idx.push_back(i + 1);
    }
    uint8_t mip = 0;
    if (s) {
        float pixels = ctx.toScreen.Scale() * r.height;
        mip = RenderContext::MipFor(pixels > 0 ? s->region.height / pixels : 1);
    }
    ctx.list.Triangles(s ? s->texture : 0, mip, BlendMode::Alpha, verts.data(), verts.size(),
                       idx.data(), idx.size());
}

void Image::Visit(FieldVisitor& v) {
    Graphic::Visit(v);
    v.Field("sprite", sprite_);
    v.Field("imageType", type_);  // "type" names the component itself in content
    v.Field("fillMethod", fillMethod_);
    v.Field("fillAmount", fillAmount_);
    v.Field("fillOrigin", fillOrigin_);
    v.Field("fillClockwise", fillClockwise_);
    v.Field("preserveAspect", preserveAspect_);
    // The border travels as two vectors and is copied back afterwards, so a visitor that writes
    // fields updates it too.
    Vector2 lb{border_.left, border_.bottom}, rt{border_.right, border_.top};
    v.Field("borderLeftBottom", lb);
    v.Field("borderRightTop", rt);
    border_ = {lb.x, lb.y, rt.x, rt.y};
}

}  // namespace km
