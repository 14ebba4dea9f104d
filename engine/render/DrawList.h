#pragma once
// One frame as a backend draws it: clears and textured triangles in screen pixels, already
// sorted. The render model (cameras, sprites, UI) fills it; a backend only replays it, so the
// window and the offscreen renderer draw the very same frame.
//
// Coordinates are engine screen pixels: origin bottom-left, y up. Consecutive triangles that
// share texture, mip level, blend mode and clip rectangle are merged into one batch.

#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace km {

struct DrawVertex {
    float x, y;
    float u, v;
    uint8_t r, g, b, a;
};

enum class BlendMode : uint8_t { Alpha, Additive, Silhouette };

struct ClipRect {
    int x = 0, y = 0, width = -1, height = -1;  // width < 0: no clipping
    bool operator==(const ClipRect&) const = default;
};

struct DrawCommand {
    enum class Kind : uint8_t { Clear, Triangles } kind = Kind::Triangles;
    int texture = 0;  // 0: untextured (solid colour)
    uint8_t mip = 0;  // level of detail the backend should sample (0 = full size)
    BlendMode blend = BlendMode::Alpha;
    ClipRect clip;
    Color clearColor;        // Clear only
    uint32_t firstIndex = 0;  // Triangles only
    uint32_t indexCount = 0;
};

class DrawList {
public:
    void Reset(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    void Clear(ClipRect area, Color color);
    void SetClip(ClipRect clip) { clip_ = clip; }
    ClipRect clip() const { return clip_; }

    // A quad from four corners in order bottom-left, bottom-right, top-right, top-left, with
    // their texture coordinates (v = 0 at the top of the texture).
    void Quad(int texture, uint8_t mip, BlendMode blend, const Vector2 corners[4], const Vector2 uvs[4], Color tint);
    // Arbitrary triangles; indices refer to `verts`.
    void Triangles(int texture, uint8_t mip, BlendMode blend, const DrawVertex* verts, size_t vertexCount,
                   const uint32_t* indices, size_t indexCount);

    const std::vector<DrawVertex>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    const std::vector<DrawCommand>& commands() const { return commands_; }

    static DrawVertex Vertex(Vector2 p, Vector2 uv, Color c);
    // True when every point lies beyond one edge of the clip (or the screen): nothing to draw.
    bool Outside(const Vector2* points, size_t n) const;

private:
    DrawCommand& BatchFor(int texture, uint8_t mip, BlendMode blend);

    int width_ = 0, height_ = 0;
    ClipRect clip_;
    std::vector<DrawVertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<DrawCommand> commands_;
};

// Sink for a finished frame (the SDL renderer, the offscreen renderer).
class IDrawListExecutor {
public:
    virtual ~IDrawListExecutor() = default;
    virtual void Execute(const DrawList& list) = 0;
};

}  // namespace km
