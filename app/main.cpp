// kettlemark: picks a backend, loads content, builds the scene and runs the frame loop.

#include <malloc.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/RunWindow.h"
#include "app/autoplay/AutoPlayer.h"
#include "core/GameBoot.h"
#include "core/SaveFolder.h"
#include "core/SaveHandler.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/FrameStats.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/ui/FrameStatsOverlay.h"
#include "platform/XdgLinkService.h"
#include "services/NotificationsManager.h"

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

// Exit codes besides 0: 1 a failure (content errors, no PNG written, the final save not
// written), 2 a command line or data folder refused, 3 another game holds the data folder.
constexpr int kExitFailure = 1, kExitRefused = 2, kExitBusy = 3;
// Returned by the start-up checks when the game may go on.
constexpr int kContinue = -1;

volatile std::sig_atomic_t gTerminateRequested = 0;

extern "C" void OnTerminate(int) {
    gTerminateRequested = 1;
    km::Application::Quit();
}

// A closed terminal (SIGHUP) and Ctrl-\ (SIGQUIT) end the game as SIGINT and SIGTERM do:
// through a normal quit, so the final write happens. A closed pipe on standard output and a
// file-size limit are write errors like any other, reported where the write is made, not
// deaths of the process that leave a half-written temporary file.
void InstallSignalHandlers() {
    struct sigaction quit {};
    quit.sa_handler = OnTerminate;
    sigemptyset(&quit.sa_mask);
    quit.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &quit, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int sig : {SIGPIPE, SIGXFSZ}) sigaction(sig, &ignore, nullptr);
}

// Without a GPU every frame allocates and frees several large buffers (the software GL's among
// them). glibc hands the freed top of the heap back to the kernel and maps big blocks afresh,
// so each frame paid for faulting the same memory in again; high thresholds keep it.
void KeepHeapWarm() {
    constexpr int kTrimThreshold = 256 << 20;
    constexpr int kMmapThreshold = 64 << 20;
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}

// The engine forgets a quit asked for before it existed; this asks again.
void ForwardEarlyTerminate() {
    if (gTerminateRequested) km::Application::Quit();
}

// The save folder: --data-dir, else the default one. Without either, says so and gives the
// exit code.
int ResolveDataFolder(const km::CommandLine& cl, fs::path& folder) {
    if (!cl.dataDir.empty()) {
        folder = fs::absolute(cl.dataDir);
        return kContinue;
    }
    folder = km::Application::DefaultPersistentDataPath();
    if (!folder.empty()) return kContinue;
    std::fprintf(stderr,
                 "kettlemark: no private folder for the save: XDG_DATA_HOME and HOME are not set "
                 "and the user database names no home folder; pass --data-dir DIR\n");
    return kExitRefused;
}

// Refuses a folder that is not the player's own, makes a missing one and takes the lock, all
// before anything reads or writes in it. A folder that cannot be made or locked (a file in
// its path, a name too long) does not stop the game: the store then reports that progress
// cannot be saved, on screen and in the exit code.
int PrepareDataFolder(const fs::path& folder) {
    if (std::string problem = km::SaveFolder::Problem(folder); !problem.empty()) {
        std::fprintf(stderr, "kettlemark: %s\n", problem.c_str());
        return kExitRefused;
    }
    if (std::error_code ec = km::SaveFolder::Create(folder)) {
        km::Log::Error("cannot create the data folder " + folder.string() + ": " + ec.message() +
                       "; progress cannot be saved");
        return kContinue;
    }
    std::string why;
    switch (km::SaveFolder::Lock(folder, why)) {
        case km::SaveFolder::LockOutcome::Held:
            return kContinue;
        case km::SaveFolder::LockOutcome::Busy:
            std::fprintf(stderr,
                         "kettlemark: the game is already running with the data folder %s\n",
                         folder.string().c_str());
            return kExitBusy;
        case km::SaveFolder::LockOutcome::Unavailable:
            km::Log::Warning("cannot lock the data folder " + folder.string() + ": " + why);
            return kContinue;
    }
    return kContinue;
}

// A run whose last write of the save failed did not keep the player's progress, and says so.
int ExitCodeAfterRun(int code) {
    if (code != 0 || !km::SaveHandler::writesFailing()) return code;
    std::fprintf(stderr, "kettlemark: the progress of this run could not be saved: %s\n",
                 km::SaveHandler::writeFailure().c_str());
    return kExitFailure;
}

// A player's window opens on the intro, which hands over to the main screen; every other run
// (headless, screenshots, the scripted player) starts on the main screen. --scene names any.
bool PlayersWindow(const km::CommandLine& cl) {
    return cl.screenshot.empty() && !cl.headless && !cl.runSeconds && !cl.autoplaySeconds;
}
std::string SceneId(const km::CommandLine& cl) {
    if (!cl.scene.empty()) return "scenes/" + cl.scene;
    return PlayersWindow(cl) ? "scenes/intro" : "scenes/main";
}

// --stats: the run's frame times and start-up phases, written once the game has quit.
int WriteStats(const km::CommandLine& cl, int code) {
    if (cl.statsFile.empty()) return code;
    std::string error;
    if (km::FrameStats::Get().WriteSummary(cl.statsFile, error)) return code;
    std::fprintf(stderr, "kettlemark: --stats: %s\n", error.c_str());
    return code == 0 ? kExitFailure : code;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The scripted player's last word, printed once the game has quit.
std::string gAutoplaySummary;

// --autoplay: the scripted player on a persistent object of its own, after the scene, so
// it taps what the scene built.
void AddAutoPlayer(km::Scene& scene, const km::CommandLine& cl) {
    km::GameObject* g = scene.CreateObject("AutoPlayer");
    g->SetPersistent(true);
    auto* player = g->AddComponent<km::AutoPlayer>();
    player->options.seed = cl.seed ? *cl.seed : 1;
    player->options.videoShare = cl.videoShare;
    player->options.progressFile = cl.progressFile;
    // A headless run stops at its end by itself; a window is told to quit.
    if (!cl.headless) player->quitAt = *cl.autoplaySeconds;
    player->onFinished = [](const std::string& summary) { gAutoplaySummary = summary; };
}

struct LoadedContent {
    bool ok = false;
    std::vector<std::string> errors;
    double seconds = 0;
};

LoadedContent LoadContent(const fs::path& dataFolder) {
    LoadedContent c;
    auto start = std::chrono::steady_clock::now();
    c.ok = km::LoadGameContent(dataFolder, c.errors);
    c.seconds = SecondsSince(start);
    return c;
}

// On the main thread, once the content is there: its start-up phase, and its faults said.
bool ContentReady(const LoadedContent& c) {
    km::FrameStats::Get().AddStartupPhase("content", c.seconds);
    if (c.ok) return true;
    for (auto& e : c.errors) std::fprintf(stderr, "kettlemark: %s\n", e.c_str());
    std::fprintf(stderr, "kettlemark: the content has errors; not starting\n");
    return false;
}

// The scene the command line names, with the F3 read-out beside it on a persistent object
// (so a scene change keeps it); hidden, it only looks at one key a frame.
bool BootGame(km::Scene& scene, const km::CommandLine& cl) {
    auto start = std::chrono::steady_clock::now();
    if (!km::BootScene(scene, SceneId(cl))) return false;
    km::GameObject* stats = scene.CreateObject("FrameStatsOverlay");
    stats->SetPersistent(true);
    stats->AddComponent<km::FrameStatsOverlay>();
    if (cl.autoplaySeconds) AddAutoPlayer(scene, cl);
    km::FrameStats::Get().AddStartupPhase("scene", SecondsSince(start));
    return true;
}

int PrintAutoplaySummary(const km::CommandLine& cl, int code) {
    if (cl.autoplaySeconds && !gAutoplaySummary.empty())
        std::printf("%s\n", gAutoplaySummary.c_str());
    return code;
}

int RunHeadless(const km::CommandLine& cl) {
    auto backend = std::make_unique<km::HeadlessBackend>(1.0 / 60.0);
    km::Engine engine(std::move(backend));
    ForwardEarlyTerminate();
    if (!BootGame(engine.scene(), cl)) return kExitFailure;
    if (cl.runSeconds || cl.autoplaySeconds) {
        engine.RunFor(cl.runSeconds ? *cl.runSeconds : *cl.autoplaySeconds);
    } else {
        engine.RunUntilQuit();  // until a terminating signal
    }
    engine.Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    km::FrameStats::Get().MarkStart();
    KeepHeapWarm();
    InstallSignalHandlers();
    std::vector<std::string> args(argv + 1, argv + argc);
    km::ParseResult parsed = km::ParseCommandLine(args);
    if (!parsed.options) {
        std::fprintf(stderr, "kettlemark: %s\n%s", parsed.error.c_str(), km::UsageText().c_str());
        return kExitRefused;
    }
    const km::CommandLine& cl = *parsed.options;
    if (cl.ads) km::AdsSettings::SetMode(*cl.ads);
    if (!cl.fromNotification.empty())
        km::NotificationsManager::SetLaunchNotification(cl.fromNotification);
    if (cl.help) {
        std::fputs(km::UsageText().c_str(), stdout);
        return 0;
    }

    fs::path dataFolder;
    if (int code = ResolveDataFolder(cl, dataFolder); code != kContinue) return code;
    if (int code = PrepareDataFolder(dataFolder); code != kContinue) return code;
    km::Application::SetDataFolder(FindDataFolder(argv[0]));
    km::Application::SetPersistentDataPath(dataFolder);
    km::Random::InitState(cl.seed ? *cl.seed : static_cast<uint32_t>(km::Clock::SystemNow().ticks));

    // The content loads on a worker: a window opens meanwhile, the two longest steps of a
    // start side by side. Every other run waits for it at once.
    std::future<LoadedContent> loading =
        std::async(std::launch::async, LoadContent, km::Application::dataFolder());
    const bool window = cl.screenshot.empty() && !cl.headless && !cl.runSeconds;
    if (!window) {
        if (!ContentReady(loading.get())) return kExitFailure;
        if (gTerminateRequested) return 0;  // nothing was played, so nothing is lost
    }

    // Nobody follows a link out of a run that no player watches.
    km::SetDesktopLinks(PlayersWindow(cl));
    km::SceneBuilder boot = [&cl](km::Scene& s) { return BootGame(s, cl); };
    if (!cl.screenshot.empty())
        return WriteStats(
            cl, km::RunScreenshot(boot, cl.screenshot, cl.screenshotAt, cl.width ? cl.width : 1080,
                                  cl.height ? cl.height : 1920, cl.taps));
    if (cl.headless || cl.runSeconds)
        return WriteStats(cl, PrintAutoplaySummary(cl, ExitCodeAfterRun(RunHeadless(cl))));
    // Only a player's window schedules reminders with the desktop; headless runs, screenshots
    // and the scripted player keep the schedule file alone.
    if (PlayersWindow(cl)) km::NotificationsManager::SetDesktopDelivery(true);
    km::WindowSettings settings;
    if (cl.width) settings.width = cl.width, settings.height = cl.height;
    settings.vsync = cl.vsync;
    km::SceneBuilder bootWhenLoaded = [&](km::Scene& s) {
        ForwardEarlyTerminate();  // a signal while the window was opening
        return ContentReady(loading.get()) && BootGame(s, cl);
    };
    return WriteStats(
        cl, PrintAutoplaySummary(cl, ExitCodeAfterRun(km::RunWindow(bootWhenLoaded, settings))));
}
