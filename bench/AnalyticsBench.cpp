// What one game event costs on the frame thread: the journal opens, checks and appends to its
// file for every line, so that a crash loses at most the line being written. Measured for a
// typical event (three parameters) into a journal that rotates as it would in play, and for a
// journal whose last line must be checked first (another writer appended in between).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/EventJournal.h"

namespace km {
namespace {

namespace fs = std::filesystem;

fs::path ScratchFolder(const char* name) {
    fs::path folder = fs::temp_directory_path() / ("kettlemark-bench-" + std::string(name));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

const nlohmann::json& WaveParameters() {
    static const nlohmann::json p = nlohmann::json::array({{{"name", "location"}, {"value", 2}},
                                                           {{"name", "wave"}, {"value", 5}},
                                                           {{"name", "level"}, {"value", 13}}});
    return p;
}

void BM_JournalAppend(benchmark::State& state) {
    const fs::path folder = ScratchFolder("append");
    EventJournal journal(folder);
    for (auto _ : state)
        benchmark::DoNotOptimize(journal.Append("analytics", "wave_destroyed", WaveParameters()));
    state.SetItemsProcessed(state.iterations());
    fs::remove_all(folder);
}
BENCHMARK(BM_JournalAppend);

// Two journals on one file, as the analytics and the social managers have: each finds the
// file changed by the other and reads its last line before appending.
void BM_JournalAppendAfterAnotherWriter(benchmark::State& state) {
    const fs::path folder = ScratchFolder("shared");
    EventJournal a(folder), b(folder);
    bool first = true;
    for (auto _ : state) {
        EventJournal& j = first ? a : b;
        first = !first;
        benchmark::DoNotOptimize(j.Append("analytics", "wave_destroyed", WaveParameters()));
    }
    state.SetItemsProcessed(state.iterations());
    fs::remove_all(folder);
}
BENCHMARK(BM_JournalAppendAfterAnotherWriter);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
