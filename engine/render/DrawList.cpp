/*
 * Collects clears and triangles into one vertex array, one index array and an ordered list of
 * commands. Geometry that follows a command with the same texture, mip, blend and clip extends
 * that command; otherwise a new one starts. Reset comes first: it empties the arrays and sets the
 * size that quads are culled against.
 */
#include "engine/render/DrawList.h"

namespace km {
namespace {
// Adding 0.5 rounds to the nearest step, as the cast truncates: 0.5 becomes 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
}  // namespace

// True only if all points lie beyond the same edge, so a shape passing diagonally by a corner may
// be kept though nothing of it shows. A negative clip width means no clip, and the whole target is
// the bound.
bool DrawList::Outside(const Vector2* points, size_t n) const {
    float x0 = 0, y0 = 0, x1 = static_cast<float>(width_), y1 = static_cast<float>(height_);
    if (clip_.width >= 0) {
        x0 = static_cast<float>(clip_.x);
        y0 = static_cast<float>(clip_.y);
        x1 = x0 + static_cast<float>(clip_.width);
        y1 = y0 + static_cast<float>(clip_.height);
    }
    bool left = true, right = true, below = true, above = true;
    for (size_t i = 0; i < n; ++i) {
        left = left && points[i].x < x0;
        right = right && points[i].x > x1;
        below = below && points[i].y < y0;
        above = above && points[i].y > y1;
    }
    return left || right || below || above;
}

void DrawList::Reset(int width, int height) {
    width_ = width;
    height_ = height;
    clip_ = {};
    vertices_.clear();
    indices_.clear();
    commands_.clear();
}

// The command also ends the current batch, so triangles added later stay after the clear.
void DrawList::Clear(ClipRect area, Color color) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Clear;
    c.clip = area;
    c.clearColor = color;
    commands_.push_back(c);
}

DrawVertex DrawList::Vertex(Vector2 p, Vector2 uv, Color c) {
    return {p.x, p.y, uv.x, uv.y, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

// Only the last command is a candidate, since joining an older one would change the drawing order.
// The reference holds until the next command is added.
DrawCommand& DrawList::BatchFor(int texture, uint8_t mip, BlendMode blend) {
    if (!commands_.empty()) {
        DrawCommand& last = commands_.back();
        if (last.kind == DrawCommand::Kind::Triangles && last.texture == texture && last.mip == mip &&
            last.blend == blend && last.clip == clip_)
            return last;
    }
    DrawCommand c;
    c.texture = texture;
    c.mip = mip;
    c.blend = blend;
    c.clip = clip_;
    // Taken before the caller appends its indices, so it marks where the batch begins.
    c.firstIndex = static_cast<uint32_t>(indices_.size());
    commands_.push_back(c);
    return commands_.back();
}

void DrawList::Quad(int texture, uint8_t mip, BlendMode blend, const Vector2 corners[4], const Vector2 uvs[4],
                    Color tint) {
    // Tested before BatchFor, so a dropped quad leaves no empty command and does not split a
    // batch.
    if (tint.a <= 0.0f || Outside(corners, 4)) return;
    DrawCommand& batch = BatchFor(texture, mip, blend);
    uint32_t base = static_cast<uint32_t>(vertices_.size());
    for (int i = 0; i < 4; ++i) vertices_.push_back(Vertex(corners[i], uvs[i], tint));
    // Two triangles sharing the diagonal from corner 0 to corner 2.
    const uint32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    // With 8 vertices already stored, the indices are 8, 9, 10 and 8, 10, 11.
    indices_.insert(indices_.end(), quad, quad + 6);
    batch.indexCount += 6;
}

void DrawList::Triangles(int texture, uint8_t mip, BlendMode blend, const DrawVertex* verts, size_t vertexCount,
                         const uint32_t* indices, size_t indexCount) {
    if (vertexCount == 0 || indexCount == 0) return;
    DrawCommand& batch = BatchFor(texture, mip, blend);
    uint32_t base = static_cast<uint32_t>(vertices_.size());
    vertices_.insert(vertices_.end(), verts, verts + vertexCount);
    // The caller counts its vertices from 0; base shifts the indices to where the copies landed.
    for (size_t i = 0; i < indexCount; ++i) indices_.push_back(base + indices[i]);
    batch.indexCount += static_cast<uint32_t>(indexCount);
}

}  // namespace km
