#include "app/RunWindow.h"

#include <cstdio>
#include <memory>

#include "engine/Engine.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/headless/OffscreenRenderer.h"
#include "engine/sdl/SdlBackend.h"

namespace km {

int RunWindow(const SceneBuilder& boot) {
    std::unique_ptr<SdlBackend> backend = SdlBackend::Create({});
    if (!backend) {
        std::fprintf(stderr, "kettlemark: cannot open the game window (no display?); try --headless\n");
        return 1;
    }
    Engine engine(std::move(backend));
    if (!boot(engine.scene())) return 1;
    engine.RunUntilQuit();
    return 0;
}

int RunScreenshot(const SceneBuilder& boot, const std::filesystem::path& file, double atSeconds, int width,
                  int height) {
    if (width <= 0 || height <= 0) return 2;
    OffscreenRenderer offscreen(width, height);
    if (!offscreen.ok()) return 1;
    auto backend = std::make_unique<HeadlessBackend>(1.0 / 60.0);
    Engine engine(std::move(backend));
    if (!boot(engine.scene())) return 1;
    // Layout reads the screen size from the first frame on, as it would in the window.
    offscreen.Render(engine.scene());
    do {
        engine.Frame();
    } while (!engine.hasQuit() && Time::unscaledTimeAsDouble() + 1e-9 < atSeconds);
    if (engine.hasQuit()) {
        std::fprintf(stderr, "kettlemark: the game quit before the screenshot was taken\n");
        return 1;
    }
    offscreen.Render(engine.scene());
    bool saved = offscreen.SavePng(file);
    engine.Quit();
    if (!saved) {
        std::fprintf(stderr, "kettlemark: cannot write the screenshot to %s\n", file.string().c_str());
        return 1;
    }
    return 0;
}

}  // namespace km
