#pragma once
// A polyline of constant or tapering width, in world space or in its object's space. Each
// segment is a quad; colour and width run from the first point to the last.

#include <string>
#include <vector>

#include "engine/render/Renderer.h"

namespace km {

class LineRenderer : public Renderer {
public:
    KM_COMPONENT(LineRenderer)

    const std::vector<Vector3>& positions() const { return positions_; }
    void SetPositions(std::vector<Vector3> p) { positions_ = std::move(p); }
    size_t positionCount() const { return positions_.size(); }
    void SetPosition(size_t i, Vector3 p) {
        if (i < positions_.size()) positions_[i] = p;
    }
    bool useWorldSpace() const { return useWorldSpace_; }
    void SetUseWorldSpace(bool w) { useWorldSpace_ = w; }
    bool loop() const { return loop_; }
    void SetLoop(bool l) { loop_ = l; }
    float startWidth() const { return startWidth_; }
    float endWidth() const { return endWidth_; }
    void SetWidth(float start, float end) { startWidth_ = start; endWidth_ = end; }
    Color startColor() const { return startColor_; }
    Color endColor() const { return endColor_; }
    void SetColors(Color start, Color end) { startColor_ = start; endColor_ = end; }
    // Optional texture stretched along each segment; "" draws solid colour.
    const std::string& sprite() const { return sprite_; }
    void SetSprite(std::string s) { sprite_ = std::move(s); }

    void Emit(RenderContext& context) override;
    void Visit(FieldVisitor& v) override;

private:
    std::vector<Vector3> positions_;
    bool useWorldSpace_ = true;
    bool loop_ = false;
    float startWidth_ = 0.1f, endWidth_ = 0.1f;
    Color startColor_{1, 1, 1, 1}, endColor_{1, 1, 1, 1};
    std::string sprite_;
};

}  // namespace km
