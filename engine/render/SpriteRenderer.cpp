/*
 * Turns a sprite id, region, pivot, flips and tint into one textured quad on the frame's draw
 * list. Emit resolves the id to a Sprite, works out its size and places the rectangle so that the
 * pivot falls on the local origin; EmitSpriteQuad then applies material, reveal and flips and
 * projects the corners. The Sprite pointer belongs to the Sprites store, so it is checked against
 * the store's generation before use.
 */
#include "engine/render/SpriteRenderer.h"

#include <cmath>

#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Matrix.h"
#include "engine/render/Textures.h"

namespace km {

KM_REGISTER_COMPONENT(SpriteRenderer);

void SpriteRenderer::SetSprite(std::string id) {
    if (id == sprite_) return;
    sprite_ = std::move(id);
    cached_ = nullptr;
}

const Sprite* SpriteRenderer::spriteAsset() const {
    if (sprite_.empty()) return nullptr;
    // A null result does not count as cached: the lookup runs again next time, so an id defined
    // later is picked up.
    if (!cached_ || cachedGeneration_ != Sprites::generation()) {
        cached_ = Sprites::Find(sprite_);
        cachedGeneration_ = Sprites::generation();
    }
    return cached_;
}

Vector2 SpriteRenderer::size() const {
    if (customSize_) return size_;
    const Sprite* s = spriteAsset();
    if (!s) return {0, 0};
    Rect r = region_.width > 0 && region_.height > 0 ? region_ : s->region;
    return {r.width / s->pixelsPerUnit, r.height / s->pixelsPerUnit};
}

void EmitSpriteQuad(RenderContext& ctx, const Sprite& sprite, Rect region, const Matrix34& world, float x0,
                    float y0, float x1, float y1, bool flipX, bool flipY, Color tint, const Material* material) {
    const TextureInfo* tex = Textures::Get(sprite.texture);
    if (!tex || tex->width <= 0 || tex->height <= 0) return;
    BlendMode blend = BlendMode::Alpha;
    float reveal = 1;
    if (material) {
        blend = material->blend();
        // A silhouette takes its colour from the material; of the tint only the alpha still
        // counts.
        if (blend == BlendMode::Silhouette) tint = {material->color().r, material->color().g, material->color().b,
                                                    material->color().a * tint.a};
        else tint = tint * material->color();
        if (material->HasFloat("_Cutout")) reveal = std::clamp(material->GetFloat("_Cutout"), 0.0f, 1.0f);
    }
    if (reveal <= 0 || tint.a <= 0) return;

    float tw = static_cast<float>(tex->width), th = static_cast<float>(tex->height);
    // A reveal below 1 trims the right side of both texture span and quad, so the art is cut, not
    // squeezed: at 0.25 a 200-texel region shows its first 50 texels on a quarter of the width.
    float u0 = region.x / tw, u1 = (region.x + region.width * reveal) / tw;
    float vTop = region.y / th, vBottom = (region.y + region.height) / th;
    x1 = x0 + (x1 - x0) * reveal;
    // Mirrors about the pivot at local 0: a span of -0.25 to 0.75 becomes -0.75 to 0.25. Running
    // after the reveal, it mirrors the cut edge too.
    if (flipX) {
        std::swap(u0, u1);
        float nx0 = -x1, nx1 = -x0;
        x0 = nx0;
        x1 = nx1;
    }
    if (flipY) {
        std::swap(vTop, vBottom);
        float ny0 = -y1, ny1 = -y0;
        y0 = ny0;
        y1 = ny1;
    }
    Vector2 corners[4] = {ctx.ToScreen(world.MultiplyPoint({x0, y0, 0})), ctx.ToScreen(world.MultiplyPoint({x1, y0, 0})),
                          ctx.ToScreen(world.MultiplyPoint({x1, y1, 0})), ctx.ToScreen(world.MultiplyPoint({x0, y1, 0}))};
    // Texture rows count from the top while local y grows upward, so the y0 corners take vBottom.
    Vector2 uvs[4] = {{u0, vBottom}, {u1, vBottom}, {u1, vTop}, {u0, vTop}};
    float screenWidth = (corners[1] - corners[0]).Magnitude();
    float screenHeight = (corners[3] - corners[0]).Magnitude();
    float texelsPerPixel = std::min(screenWidth > 0 ? region.width * reveal / screenWidth : 1.0f,
                                    screenHeight > 0 ? region.height / screenHeight : 1.0f);
    ctx.list.Quad(sprite.texture, RenderContext::MipFor(texelsPerPixel), blend, corners, uvs, tint);
}

void SpriteRenderer::Emit(RenderContext& ctx) {
    const Sprite* s = spriteAsset();
    if (!s) return;
    Rect region = region_.width > 0 && region_.height > 0 ? region_ : s->region;
    Vector2 sz = size();
    float x0 = -pivot_.x * sz.x, y0 = -pivot_.y * sz.y;
    EmitSpriteQuad(ctx, *s, region, WorldMatrix(transform()), x0, y0, x0 + sz.x, y0 + sz.y, flipX_, flipY_, color_,
                   materialObject());
}

void SpriteRenderer::Visit(FieldVisitor& v) {
    Renderer::Visit(v);
    v.Field("sprite", sprite_);
    v.Field("color", color_);
    v.Field("flipX", flipX_);
    v.Field("flipY", flipY_);
    v.Field("pivot", pivot_);
    if (v.IsReading()) {
        if (v.Enter("size")) {
            v.Value(size_);
            customSize_ = true;
            v.Leave();
        }
        // Reading writes sprite_ directly, past SetSprite, so the cached pointer is dropped here.
        cached_ = nullptr;
    } else if (customSize_) {
        v.Field("size", size_);
    }
}

}  // namespace km
