/*
 * Builds a scene's draw list and has the software rasterizer replay it into an SDL surface in
 * memory. The surface and the rasterizer are made together, and without a surface drawing and
 * saving do nothing and pixels read as 0.
 */
#include "engine/headless/OffscreenRenderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/Log.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/render/RenderPipeline.h"
#include "engine/sdl/SdlFonts.h"
#include "engine/sdl/SoftwareRasterizer.h"

namespace km {

OffscreenRenderer::OffscreenRenderer(int width, int height, int threads) : width_(width), height_(height) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) {
        Log::Error(std::string("cannot make an offscreen surface: ") + SDL_GetError());
        return;
    }
    executor_ = std::make_unique<SoftwareRasterizer>(threads);
    // The rasterizer writes straight into the surface's memory; pitch is the length of a row in
    // bytes.
    executor_->SetTarget(static_cast<uint32_t*>(surface_->pixels), width, height, surface_->pitch);
    SdlGlyphRasterizer::EnsureInstalled();
}

OffscreenRenderer::~OffscreenRenderer() {
    // Goes before the surface, whose pixels it was given as its target.
    executor_.reset();
    if (surface_) SDL_FreeSurface(surface_);
}

void OffscreenRenderer::Render(Scene& scene) {
    if (!surface_) return;
    RenderPipeline::BuildFrame(scene, width_, height_, list_);
    executor_->Execute(list_);
}

void OffscreenRenderer::AttachTo(HeadlessBackend& backend) {
    // The callback captures this, so the renderer must outlive the backend's last Render or be
    // replaced there first.
    backend.SetRenderer([this](Scene& scene) { Render(scene); });
}

uint32_t OffscreenRenderer::PixelArgb(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    // Surface rows run from the top down while y runs up: at height 100, y = 0 reads row 99.
    int row = height_ - 1 - y;
    // Steps in bytes, since pitch is in bytes, and only then indexes whole pixels by x.
    const uint8_t* p = static_cast<const uint8_t*>(surface_->pixels) + row * surface_->pitch;
    return reinterpret_cast<const uint32_t*>(p)[x];
}

Color OffscreenRenderer::PixelAt(int x, int y) const {
    // Unpacks ARGB: 0xFF800000 gives red of about 0.5, no green or blue, and alpha 1.
    uint32_t v = PixelArgb(x, y);
    return {static_cast<float>((v >> 16) & 0xff) / 255.0f, static_cast<float>((v >> 8) & 0xff) / 255.0f,
            static_cast<float>(v & 0xff) / 255.0f, static_cast<float>(v >> 24) / 255.0f};
}

bool OffscreenRenderer::SavePng(const std::filesystem::path& file) const {
    if (!surface_) return false;
    // The frame is opaque wherever a camera cleared; store it without an alpha channel.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(surface_, SDL_PIXELFORMAT_RGB24, 0);
    if (!rgb) return false;
    int rc = IMG_SavePNG(rgb, file.c_str());
    SDL_FreeSurface(rgb);
    if (rc != 0) Log::Error("cannot write " + file.string() + ": " + IMG_GetError());
    return rc == 0;
}

int OffscreenRenderer::lastDrawCalls() const { return executor_ ? executor_->lastDrawCalls() : 0; }

}  // namespace km
