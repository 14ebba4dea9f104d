#pragma once
// Text drawn in the world by a camera (floating damage and earnings numbers): a box of
// `size` world units around the object's position, placed by `pivot`, sorted like a sprite.

#include "engine/render/Renderer.h"
#include "engine/text/TextBlock.h"

namespace km {

class TextRenderer : public Renderer {
public:
    KM_COMPONENT(TextRenderer)
    TextRenderer() { block_.fontSize = 0.5f; }

    TextBlock& block() { return block_; }
    const std::string& text() const { return block_.text; }
    void SetText(std::string t) { block_.text = std::move(t); }
    Color color() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    float fontSize() const { return block_.fontSize; }
    void SetFontSize(float s) { block_.fontSize = s; }
    Vector2 size() const { return size_; }
    void SetSize(Vector2 s) { size_ = s; }
    Vector2 pivot() const { return pivot_; }
    void SetPivot(Vector2 p) { pivot_ = p; }

    void Emit(RenderContext& context) override;
    void Visit(FieldVisitor& v) override;

private:
    TextBlock block_;
    Color color_{1, 1, 1, 1};
    Vector2 size_{4, 1};
    Vector2 pivot_{0.5f, 0.5f};
};

}  // namespace km
