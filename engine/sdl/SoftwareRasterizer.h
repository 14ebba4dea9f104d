#pragma once
// Our own software rasterizer for DrawLists: the offscreen renderer (screenshots, render
// tests, headless benchmarks) and the window on machines without a GPU draw with it.
//
// It draws into a 32-bit ARGB buffer (top row first), sampling textures nearest-texel from
// premultiplied copies, tinting by the vertex colour and blending with source-over, additive
// or silhouette rules. The frame is cut into horizontal bands drawn by worker threads; each
// pixel belongs to one band and sees the commands in list order, so the result does not
// depend on the number of threads.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/render/DrawList.h"

namespace km {

class SoftwareRasterizer final : public IDrawListExecutor {
public:
    // threads = 0: one per hardware thread, at most 8.
    explicit SoftwareRasterizer(int threads = 0);
    ~SoftwareRasterizer() override;
    SoftwareRasterizer(const SoftwareRasterizer&) = delete;
    SoftwareRasterizer& operator=(const SoftwareRasterizer&) = delete;

    // The buffer frames are drawn into: width x height pixels, `pitch` bytes per row.
    void SetTarget(uint32_t* pixels, int width, int height, int pitch);
    void Execute(const DrawList& list) override;
    int lastDrawCalls() const { return drawCalls_; }
    void DropTextures();

    struct Texture {
        int width = 0, height = 0;
        std::vector<uint32_t> texels;  // premultiplied ARGB
        uint32_t version = 0;
    };

private:
    const Texture* Prepare(int id, uint8_t mip);
    // Decodes the files the commands draw that are not decoded yet, several at a time.
    void DecodeNewFiles(const std::vector<DrawCommand>& commands);
    void DrawBand(const DrawList& list, int rowBegin, int rowEnd);
    void Worker(int index);

    uint32_t* target_ = nullptr;
    int width_ = 0, height_ = 0, pitch_ = 0;
    std::map<std::pair<int, int>, Texture> textures_;
    std::vector<const Texture*> commandTextures_;  // per command, resolved before the bands run
    uint32_t generation_ = 0;
    int drawCalls_ = 0;

    // Worker pool: each frame, worker i draws band i + 1; the calling thread draws band 0.
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable start_, done_;
    const DrawList* frame_ = nullptr;
    uint64_t frameNumber_ = 0;
    int pending_ = 0;
    bool stopping_ = false;
    int bands_ = 1;
};

}  // namespace km
