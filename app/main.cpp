// kettlemark: picks a backend, loads content, builds the scene and runs the frame loop.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/RunWindow.h"
#include "app/TestScene.h"
#include "core/GameBoot.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/headless/HeadlessBackend.h"

namespace fs = std::filesystem;

namespace {

// Built data lives beside the binary (build/<preset>/data); the configured folder is the
// fallback for binaries run from elsewhere.
fs::path FindDataFolder(const char* argv0) {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe = fs::absolute(argv0, ec);
    fs::path beside = exe.parent_path().parent_path() / "data";
    if (fs::is_directory(beside / "content", ec)) return beside;
    return KETTLEMARK_DATA_DIR;
}

extern "C" void OnTerminate(int) { km::Application::Quit(); }

int RunHeadless(const km::CommandLine& cl) {
    auto backend = std::make_unique<km::HeadlessBackend>(1.0 / 60.0);
    km::Engine engine(std::move(backend));
    if (!km::BootScene(engine.scene(), cl.scene.empty() ? "scenes/game" : "scenes/" + cl.scene)) return 1;
    if (cl.runSeconds) {
        engine.RunFor(*cl.runSeconds);
        engine.Quit();
    } else {
        engine.RunUntilQuit();  // until SIGINT or SIGTERM
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    km::ParseResult parsed = km::ParseCommandLine(args);
    if (!parsed.options) {
        std::fprintf(stderr, "kettlemark: %s\n%s", parsed.error.c_str(), km::UsageText().c_str());
        return 2;
    }
    const km::CommandLine& cl = *parsed.options;
    if (cl.help) {
        std::fputs(km::UsageText().c_str(), stdout);
        return 0;
    }

    std::error_code ec;
    if (!cl.dataDir.empty() && fs::exists(cl.dataDir, ec) && !fs::is_directory(cl.dataDir, ec)) {
        std::fprintf(stderr, "kettlemark: --data-dir %s is not a folder\n%s", cl.dataDir.c_str(),
                     km::UsageText().c_str());
        return 2;
    }

    km::Application::SetDataFolder(FindDataFolder(argv[0]));
    km::Application::SetPersistentDataPath(cl.dataDir.empty() ? km::Application::DefaultPersistentDataPath()
                                                              : fs::absolute(cl.dataDir));
    km::Random::InitState(cl.seed ? *cl.seed : static_cast<uint32_t>(km::Clock::SystemNow().ticks));
    std::signal(SIGINT, OnTerminate);
    std::signal(SIGTERM, OnTerminate);

    std::vector<std::string> errors;
    if (!km::LoadGameContent(km::Application::dataFolder(), errors)) {
        for (auto& e : errors) std::fprintf(stderr, "kettlemark: %s\n", e.c_str());
        std::fprintf(stderr, "kettlemark: the content has errors; not starting\n");
        return 1;
    }

    // Until the whole game scene exists, the window and screenshots open the test scene
    // (the two bands, sprites, effects, rich text and a button); --scene picks another.
    km::SceneBuilder boot = [&cl](km::Scene& s) {
        if (cl.scene.empty() || cl.scene == "test") return km::BuildTestScene(s);
        return km::BootScene(s, "scenes/" + cl.scene);
    };
    if (!cl.screenshot.empty()) return km::RunScreenshot(boot, cl.screenshot, cl.screenshotAt);
    if (cl.headless || cl.runSeconds) return RunHeadless(cl);
    return km::RunWindow(boot);
}
