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

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/FrameStats.h"
#include "engine/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/sdl/SdlBackend.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

using namespace km;

namespace {

const char* kSprites[] = {"rigs/knight/preview", "rigs/archer/preview", "rigs/mage/preview",
                          "rigs/enemy/preview",  "rigs/worker/preview", "weapons/sword",
                          "weapons/axe",         "battlefield/bush",    "battlefield/rock",
                          "fx/flame",            "fx/spark",            "icons/coin"};
const char* kLabels[] = {"<sprite=0> 12.5K",
                         "<sprite=1> 250",
                         "LEVEL 10 OR <sprite=1> 50 OR <sprite=2>0/3",
                         "<color=green>DMG 120</color> > 150",
                         "<size=60%>UNLOCK ON\n</size>LEVEL 12",
                         "<mspace=0.5em>01:23:45</mspace>",
                         "<space=1em>upgrade",
                         "<color=#FF00FF>-1.2K HP"};

void BuildScene(Scene& scene) {
    GameObject* cam = scene.CreateObject("Camera");
    cam->transform().SetPosition({0, 0, -10});
    cam->AddComponent<Camera>()->SetOrthographicSize(12.8f);
    uint32_t r = 12345;
    auto rnd = [&r] {
        r = r * 1664525u + 1013904223u;
        return static_cast<float>(r >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 400; ++i) {
        GameObject* g = scene.CreateObject("S");
        g->transform().SetPosition({rnd() * 14 - 7, rnd() * 24 - 12, rnd() * 4});
        if (i % 3 == 0) g->transform().SetLocalRotation(Quaternion::Euler(0, 0, rnd() * 360));
        float s = 0.5f + rnd();
        g->transform().SetLocalScale({s, s, 1});
        auto* sr = g->AddComponent<SpriteRenderer>();
        sr->SetSprite(kSprites[i % 12]);
        sr->SetSortingOrder(static_cast<int>(rnd() * 100));
        sr->SetFlipX(i % 2 == 0);
    }
    GameObject* ui = scene.CreateObject("Canvas");
    ui->AddComponent<Canvas>();
    for (int i = 0; i < 30; ++i) {
        GameObject* g = scene.CreateObject("Label", ui);
        g->AddComponent<RectTransform>()->Place(
            {0, 0}, {40.0f + static_cast<float>(i % 2) * 520, 60.0f * static_cast<float>(i / 2) + 40},
            {480, 56}, {0, 0});
        auto* t = g->AddComponent<Text>();
        t->SetText(kLabels[i % 8]);
        t->SetFontSize(40);
    }
}

}  // namespace

int main(int argc, char** argv) {
    auto start = std::chrono::steady_clock::now();
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_engine_window DATA_FOLDER [frames N] [--no-decode-ahead]\n");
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
    BuildScene(engine.scene());
    engine.Frame();
    double firstPresent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    nlohmann::json startup = FrameStats::Get().Summary()["startup"];
    FrameStats::Get().Reset();
    for (int i = 0; i < frames; ++i) engine.Frame();
    nlohmann::json summary = FrameStats::Get().Summary();
    nlohmann::json out = {{"program", "engine"},
                          {"first_present_s", firstPresent},
                          {"startup", startup},
                          {"frames", frames},
                          {"frame_ms_median", frames ? summary["frame_ms"]["median"] : nlohmann::json(0)},
                          {"share", frames ? summary["share"] : nlohmann::json::object()}};
    std::puts(out.dump().c_str());
    return 0;
}
