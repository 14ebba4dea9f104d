#pragma once
// Replays a DrawList on an SDL_Renderer (a window's, accelerated when the machine has it, or
// a software renderer drawing into a surface). Triangles are submitted one batch per call;
// textures are uploaded on first use, with smaller copies made on demand for sprites drawn
// far below their art size (so a downscaled sprite stays smooth even in software).

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "engine/render/DrawList.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace km {

class SdlRenderer final : public IDrawListExecutor {
public:
    explicit SdlRenderer(SDL_Renderer* renderer);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void Execute(const DrawList& list) override;
    // Number of SDL draw calls the last frame took (statistics, tests of batching).
    int lastDrawCalls() const { return drawCalls_; }
    void DropTextures();

private:
    struct Entry {
        SDL_Texture* texture = nullptr;
        uint32_t version = 0;
    };
    SDL_Texture* TextureFor(int id, uint8_t mip, bool silhouette);
    SDL_Surface* SourceSurface(int id);

    SDL_Renderer* renderer_;
    bool software_ = false;
    std::map<std::tuple<int, int, bool>, Entry> textures_;
    std::map<int, SDL_Surface*> sources_;  // decoded files, kept to build smaller copies
    uint32_t generation_ = 0;
    int drawCalls_ = 0;
    std::vector<float> xy_, uv_;
    std::vector<uint8_t> rgba_;
};

}  // namespace km
