// An hour of the whole game headless, two ways. BM_HeadlessFreshSave is `kettlemark --headless
// --run`: the main scene on a fresh save, frames at 60 Hz with nothing drawn, nobody tapping.
// BM_AutoplayHour times the built game itself playing an hour with the scripted player
// (`--autoplay 3600`): the tutorial, three workshops bought and upgraded, rewards, powerups
// and a full battle, the locations moving on. Each reports the wall time of its hour and how
// many times faster than real time it ran; the target is 500x (7.2 s for the hour). Both end
// by printing where the game stood, so a speed-up can be checked against the run before it.
//
// On a shared, loaded machine the wall time moves with the load; cpu_s, the processor time
// the hour took, moves much less and is the figure to compare two builds by.
//
// One iteration each: an hour is long enough to be its own average.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "battle/EnemyArmy.h"
#include "battle/Entity.h"
#include "core/GameBoot.h"
#include "core/GameManager.h"
#include "engine/headless/HeadlessGame.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"
#include "world/SpawnedLocation.h"

namespace km {
namespace {

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}
// Processor time used so far, user and system, by this process or by its waited-for children.
double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

bool LoadContent() {
    static int state = 0;
    if (state) return state > 0;
    std::vector<std::string> errors;
    state = LoadGameContent(KETTLEMARK_DATA_DIR, errors) ? 1 : -1;
    for (auto& e : errors) std::fprintf(stderr, "bench: %s\n", e.c_str());
    return state > 0;
}

// Where the hour ended, printed so that a speed-up can be checked against the run before it:
// the same seed must end on the same gold, level and wave, with every combatant in the same
// place with the same health.
void PrintEndState(Scene& scene, const char* name) {
    std::vector<Entity*> all;
    scene.FindComponents(all);
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    for (Entity* e : all) {
        Vector3 p = e->BodyPosition();
        mix(&p, sizeof p);
        mix(&e->stats.CurrentHP, sizeof(double));
    }
    GameManager* gm = GameManager::Instance();
    SpawnedLocation* loc = SpawnedLocation::Current();
    std::fprintf(
        stderr, "bench: %s ended with gold %.3f, level %d, wave %d, %zu combatants, hash %016llx\n",
        name, gm ? gm->Gold() : -1.0, gm ? static_cast<int>(gm->Level()) : -1,
        loc && loc->enemyArmy ? loc->enemyArmy->WaveNumber() : -1, all.size(),
        static_cast<unsigned long long>(h));
}

// The game seconds each iteration plays: an hour unless the argument says fewer.
void RunHour(benchmark::State& state) {
    if (!LoadContent()) {
        state.SkipWithError("the content has errors");
        return;
    }
    const double seconds = static_cast<double>(state.range(0));
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test::FreshGameGlobals fresh;
        test::TempDir dir;
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.seed = 3;
        o.boot = [](Scene& s) { BootScene(s, "scenes/main"); };
        auto game = std::make_unique<HeadlessGame>(o);
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds(RUSAGE_SELF);
        game->RunFor(seconds);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += CpuSeconds(RUSAGE_SELF) - cpuStart;

        state.PauseTiming();
        PrintEndState(game->scene(), "fresh save");
        game.reset();
        state.ResumeTiming();
    }
    double perRun = wall / static_cast<double>(state.iterations());
    state.counters["game_s"] = seconds;
    state.counters["wall_s"] = perRun;
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["x_realtime"] = perRun > 0 ? seconds / perRun : 0;
}

void BM_HeadlessFreshSave(benchmark::State& state) {
    RunHour(state);
}

// The game binary is built beside the data folder (build/<preset>/app and build/<preset>/data).
void BM_AutoplayHour(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path game = fs::path(KETTLEMARK_DATA_DIR).parent_path() / "app" / "kettlemark";
    if (!fs::exists(game)) {
        state.SkipWithError("build the kettlemark target first");
        return;
    }
    const long seconds = static_cast<long>(state.range(0));
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test::TempDir dir;
        std::string command = "'" + game.string() + "' --headless --autoplay " +
                              std::to_string(seconds) + " --seed 3 --video-share 0 --data-dir '" +
                              dir.path().string() + "' 2>/dev/null | tail -n 1 >&2";
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds(RUSAGE_CHILDREN);
        int code = std::system(command.c_str());
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The shell and tail are children too; beside the game they cost nothing.
        cpu += CpuSeconds(RUSAGE_CHILDREN) - cpuStart;
        if (code != 0) state.SkipWithError("the game failed");
    }
    double perRun = wall / static_cast<double>(state.iterations());
    state.counters["game_s"] = static_cast<double>(seconds);
    state.counters["wall_s"] = perRun;
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["x_realtime"] = perRun > 0 ? static_cast<double>(seconds) / perRun : 0;
}

// Ten minutes beside the hour: a quick look while profiling. The autoplay's hour includes the
// game's start-up (content loading), about a third of a second.
BENCHMARK(BM_HeadlessFreshSave)
    ->Arg(600)
    ->Arg(3600)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_AutoplayHour)
    ->Arg(600)
    ->Arg(3600)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
