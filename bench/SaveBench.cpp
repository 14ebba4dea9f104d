// The store's whole-file write and read with 500 keys of mixed types, on the real file
// system in the system's temporary folder (set TMPDIR to measure another disk). Target: at
// most 0.5 ms each.

#include <benchmark/benchmark.h>

#include <string>

#include "core/SaveFileSystem.h"
#include "core/SaveFormat.h"
#include "core/SaveHandler.h"
#include "engine/Log.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km {
namespace {

// A store shaped like a late game: per-location workshop stats and unlocks (ints), gold and
// income figures (doubles), timers (floats), names and cooldown end times (texts).
void FillStore() {
    test::ResetGameGlobals();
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

struct Quiet {
    Quiet() {
        previous = Log::SetSink([](LogLevel, std::string_view) {});
    }
    ~Quiet() { Log::SetSink(std::move(previous)); }
    Log::Sink previous;
};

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
