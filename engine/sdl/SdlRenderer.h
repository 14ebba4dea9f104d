#pragma once
// Replays a DrawList on an SDL_Renderer (a window's, accelerated when the machine has it, or
// a software renderer drawing into a surface). Triangles are submitted one batch per call;
// textures are uploaded on first use, with smaller copies made on demand for sprites drawn
// far below their art size (so a downscaled sprite stays smooth even in software).

#include <cstdint>
#include <filesystem>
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

    // Starts decoding every PNG below `folder` on worker threads (once per process), so the
    // first frame finds its textures ready while the window was still opening. A renderer
    // takes a file's pixels from there, waiting for one still in work, and decodes itself what
    // is not there or not yet begun.
    static void DecodeAhead(const std::filesystem::path& folder);

    void Execute(const DrawList& list) override;
    // Number of SDL draw calls the last frame took (statistics, tests of batching).
    int lastDrawCalls() const { return drawCalls_; }
    void DropTextures();

private:
    struct Entry {
        SDL_Texture* texture = nullptr;
        uint32_t version = 0;
    };
    using TextureKey = std::tuple<int, int, bool>;  // texture, mip level, silhouette
    SDL_Texture* TextureFor(int id, uint8_t mip, bool silhouette);
    // Makes (or remakes) the texture of `key` from pixels in the texture format, which stay
    // the caller's; with null pixels an existing texture stays as it was.
    SDL_Texture* Upload(const TextureKey& key, SDL_Surface* pixels, uint32_t version);
    // Decodes the file textures the list draws that are not made yet, several at a time.
    void PrepareFileTextures(const DrawList& list);
    SDL_Surface* SourceSurface(int id);

    SDL_Renderer* renderer_;
    bool software_ = false;
    uint32_t textureFormat_ = 0;  // the SDL pixel format textures are uploaded in
    std::map<TextureKey, Entry> textures_;
    std::map<int, SDL_Surface*> sources_;  // decoded files, kept to build smaller copies
    uint32_t generation_ = 0;
    int drawCalls_ = 0;
    std::vector<float> xy_, uv_;
    std::vector<uint8_t> rgba_;
};

}  // namespace km
