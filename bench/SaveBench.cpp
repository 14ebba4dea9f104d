// The store's whole-file write and read with 500 keys of mixed types, on the real file
// system in the system's temporary folder (set TMPDIR to measure another disk). Targets: the
// frame's share of a save (compose and hand over to the writer thread) at most 0.1 ms, with
// the writer thread's time for the same save reported beside it; a whole write on one thread
// and a load at most 0.5 ms each.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/SaveFileSystem.h"
#include "core/SaveFormat.h"
#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km {
namespace {

// A store shaped like a late game: per-location workshop stats and unlocks (ints), gold and
// income figures (doubles), timers (floats), names and cooldown end times (texts).
void FillKeys() {
    for (int i = 0; i < 200; ++i)
        SaveHandler::SetInt(
            "Location" + std::to_string(i / 20) + "_Workshop" + std::to_string(i % 20) + "_Level",
            i * 37 % 1000, false);
    for (int i = 0; i < 150; ++i)
        SaveHandler::SetDouble("Location" + std::to_string(i / 15) + "_Income" + std::to_string(i),
                               1.234567e3 * (i + 1) * (i + 1) * (i + 1) + 0.1 * i, false);
    for (int i = 0; i < 100; ++i)
        SaveHandler::SetFloat("Booster" + std::to_string(i) + "_Remaining",
                              0.37f * static_cast<float>(i), false);
    for (int i = 0; i < 30; ++i)
        SaveHandler::SetString("Skin" + std::to_string(i) + "_Name",
                               "Knight of the Kettle " + std::to_string(i), false);
    for (int i = 0; i < 20; ++i)
        SaveHandler::SetDateTime("Cooldown" + std::to_string(i) + "_End",
                                 DateTime::FromCivil(2026, 1, 5, 12, i, i), false);
}

void FillStore() {
    test::ResetGameGlobals();
    FillKeys();
}

struct Quiet {
    Quiet() {
        previous = Log::SetSink([](LogLevel, std::string_view) {});
    }
    ~Quiet() { Log::SetSink(std::move(previous)); }
    Log::Sink previous;
};

// What a frame pays for one save while the store component runs its writer thread. Each
// write is waited for outside the measured time, so every iteration hands over to an idle
// writer, as a save every 2 seconds does.
void BM_SaveStateOnTheFrame(benchmark::State& state) {
    Quiet quiet;
    test::TempDir dir;
    test::ResetGameGlobals();
    HeadlessGame::Options o;
    o.dataDir = dir.path();
    o.boot = [](Scene& s) { s.CreateObject("Store")->AddComponent<SaveHandler>(); };
    auto game = std::make_unique<HeadlessGame>(o);
    FillKeys();
    if (!SaveHandler::writerRunning()) state.SkipWithError("no writer thread");
    double writer = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        SaveHandler::SaveState();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Polled, not slept on: a running game's frame thread stays busy between saves, and
        // one woken from sleep would measure a cold core instead of the store.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!SaveHandler::WaitForWrites(0))
            if (std::chrono::steady_clock::now() > until) state.SkipWithError("the writer hangs");
        writer += SaveHandler::lastWriterSeconds();
    }
    if (SaveHandler::writesFailing()) state.SkipWithError("a write failed");
    state.counters["writer_us"] =
        benchmark::Counter(writer * 1e6 / static_cast<double>(state.iterations()));
    game.reset();
    test::ResetGameGlobals();
}
// Each iteration also waits for a real write, so a short minimum keeps the run short.
BENCHMARK(BM_SaveStateOnTheFrame)->UseManualTime()->MinTime(0.05)->Unit(benchmark::kMicrosecond);

// The whole write on the calling thread, as the save tool and a store without its component
// make it.
void BM_SaveState(benchmark::State& state) {
    Quiet quiet;
    test::TempDir dir;
    FillStore();
    SaveHandler::SetDataFolder(dir.path());
    for (auto _ : state) SaveHandler::SaveState();
    state.counters["bytes"] = static_cast<double>(test::ReadFile(dir / "save.txt").size());
    test::ResetGameGlobals();
}
BENCHMARK(BM_SaveState)->Unit(benchmark::kMicrosecond);

void BM_LoadState(benchmark::State& state) {
    Quiet quiet;
    test::TempDir dir;
    FillStore();
    SaveHandler::SetDataFolder(dir.path());
    SaveHandler::SaveState();
    for (auto _ : state) SaveHandler::LoadState();
    if (SaveHandler::GetSavedInt("Location9_Workshop19_Level", -1) != 199 * 37 % 1000)
        state.SkipWithError("the load lost a value");
    test::ResetGameGlobals();
}
BENCHMARK(BM_LoadState)->Unit(benchmark::kMicrosecond);

// The same write without the disk: what the store itself costs, apart from the two flushes.
void BM_ComposeAndScramble(benchmark::State& state) {
    FillStore();
    SaveTables tables;
    test::TempDir dir;
    SaveHandler::SetDataFolder(dir.path());
    SaveHandler::SaveState();
    std::string file = test::ReadFile(dir / "save.txt");
    SaveFormat::Parse(SaveHandler::Decipher(std::vector<uint8_t>(file.begin(), file.end())),
                      tables);
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveFormat::Scramble(SaveFormat::Compose(tables)));
    test::ResetGameGlobals();
}
BENCHMARK(BM_ComposeAndScramble)->Unit(benchmark::kMicrosecond);

// Only the file replacement (temporary file, flush, rename, folder flush) of the same bytes:
// the floor under BM_SaveState that the disk sets.
void BM_WriteFileAtomically(benchmark::State& state) {
    FillStore();
    test::TempDir dir;
    SaveHandler::SetDataFolder(dir.path());
    SaveHandler::SaveState();
    std::string file = test::ReadFile(dir / "save.txt");
    std::vector<uint8_t> bytes(file.begin(), file.end());
    const std::string path = (dir / "copy.txt").string();
    for (auto _ : state)
        if (WriteFileAtomically(RealSaveFileSystem(), path, bytes))
            state.SkipWithError("write failed");
    test::ResetGameGlobals();
}
BENCHMARK(BM_WriteFileAtomically)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
