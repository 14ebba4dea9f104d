#pragma once
// Draws one sprite (or a region of its texture) at its object's transform. Every property is
// a plain getter and setter, so animation clips and game code can drive them directly.
//
// The drawn size is the sprite's own size (pixels / 100 per world unit) unless a size is set
// (a health bar sets its width). The pivot is the point of the sprite, in fractions of its
// size from the bottom-left, that sits on the object's position; flips mirror about it.

#include <string>

#include "engine/render/Renderer.h"

namespace km {

struct Sprite;

class SpriteRenderer : public Renderer {
public:
    KM_COMPONENT(SpriteRenderer)

    const std::string& sprite() const { return sprite_; }
    void SetSprite(std::string id);
    Color color() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    bool flipX() const { return flipX_; }
    void SetFlipX(bool f) { flipX_ = f; }
    bool flipY() const { return flipY_; }
    void SetFlipY(bool f) { flipY_ = f; }
    Vector2 pivot() const { return pivot_; }
    void SetPivot(Vector2 p) { pivot_ = p; }

    // Drawn size in world units before the transform's scale.
    Vector2 size() const;
    void SetSize(Vector2 s) { size_ = s; customSize_ = true; }
    bool hasCustomSize() const { return customSize_; }
    void ResetSize() { customSize_ = false; }

    // Part of the texture shown, in texture pixels from its top-left; an empty rectangle
    // (the default) shows the sprite's whole region.
    Rect region() const { return region_; }
    void SetRegion(Rect r) { region_ = r; }

    // nullptr when the sprite id names no art.
    const Sprite* spriteAsset() const;

    void Emit(RenderContext& context) override;
    void Visit(FieldVisitor& v) override;

private:
    std::string sprite_;
    Color color_{1, 1, 1, 1};
    bool flipX_ = false, flipY_ = false;
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 size_{1, 1};
    bool customSize_ = false;
    Rect region_;
    mutable const Sprite* cached_ = nullptr;
    mutable uint32_t cachedGeneration_ = 0;
};

// Emits a textured quad for `sprite` (region in texture pixels) with local corners
// [x0, x1] x [y0, y1] under `world`. Shared by sprites, particles and world text.
void EmitSpriteQuad(RenderContext& ctx, const Sprite& sprite, Rect region, const Matrix34& world, float x0,
                    float y0, float x1, float y1, bool flipX, bool flipY, Color tint, const Material* material);

}  // namespace km
