// The render benchmark's scene (400 sprites, 30 labels) in the engine's own SDL window, started
// the way the game starts its window (art decoding ahead on workers once the window is open,
// unless --no-decode-ahead). Prints one JSON line: the first present after main(), the median
// frame and the frame's split, to set beside plain_sdl.c's.
//   bench_engine_window DATA_FOLDER [frames N] [--no-decode-ahead]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/RenderBenchScene.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/FrameStats.h"
#include "engine/sdl/SdlBackend.h"
#include "engine/sdl/SdlRenderer.h"

using namespace km;

int main(int argc, char** argv) {
    auto start = std::chrono::steady_clock::now();
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: bench_engine_window DATA_FOLDER [frames N] [--no-decode-ahead]\n");
        return 2;
    }
    int frames = 0;
    bool decodeAhead = true;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "frames") == 0 && i + 1 < argc) frames = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--no-decode-ahead") == 0) decodeAhead = false;
    }
    Application::SetDataFolder(argv[1]);
    SdlBackend::Options options;
    options.vsync = false;
    auto backend = SdlBackend::Create(options);
    if (!backend) return 1;
    if (decodeAhead) SdlRenderer::DecodeAhead(Application::dataFolder() / "art");
    Engine engine(std::move(backend));
    BuildRenderBenchScene(engine.scene());
    engine.Frame();
    double firstPresent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    nlohmann::json startup = FrameStats::Get().Summary()["startup"];
    FrameStats::Get().Reset();
    for (int i = 0; i < frames; ++i) engine.Frame();
    nlohmann::json summary = FrameStats::Get().Summary();
    nlohmann::json out = {
        {"program", "engine"},
        {"first_present_s", firstPresent},
        {"startup", startup},
        {"frames", frames},
        {"frame_ms_median", frames ? summary["frame_ms"]["median"] : nlohmann::json(0)},
        {"share", frames ? summary["share"] : nlohmann::json::object()}};
    std::puts(out.dump().c_str());
    return 0;
}
