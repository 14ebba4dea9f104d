#pragma once
// Draws frames with no display: the render model's frame replayed by our software rasterizer
// into a surface in memory, which can be read pixel by pixel or written as a PNG. Attached
// to a HeadlessBackend it renders every frame; `kettlemark --screenshot` uses it too.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/Math.h"
#include "engine/render/DrawList.h"

struct SDL_Surface;

namespace km {

class Scene;
class HeadlessBackend;
class SoftwareRasterizer;

class OffscreenRenderer {
public:
    // threads = 0: as many as the machine offers (at most 8).
    OffscreenRenderer(int width, int height, int threads = 0);
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // False when the surface could not be made (out of memory); Render then does nothing.
    bool ok() const { return surface_ != nullptr; }

    // Builds and draws one frame of the scene (also sets the Screen size to this surface's).
    void Render(Scene& scene);
    // Renders every frame the backend runs.
    void AttachTo(HeadlessBackend& backend);

    // The pixel at engine screen coordinates (origin bottom-left, y up).
    Color PixelAt(int x, int y) const;
    uint32_t PixelArgb(int x, int y) const;
    bool SavePng(const std::filesystem::path& file) const;

    const DrawList& lastFrame() const { return list_; }
    int lastDrawCalls() const;

private:
    int width_, height_;
    SDL_Surface* surface_ = nullptr;
    std::unique_ptr<SoftwareRasterizer> executor_;
    DrawList list_;
};

}  // namespace km
