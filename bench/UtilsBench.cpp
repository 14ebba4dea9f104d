// The toolbox's hot paths: the per-frame timeout pass and the amount and time texts that
// every counter and label refreshes.

#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "core/Timer.h"
#include "core/Utils.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "support/GameGlobals.h"

namespace km {
namespace {

void FillPending(int count) {
    test::ResetGameGlobals();
    for (int i = 0; i < count; ++i) Utils::SetTimeout([] {}, 1000.0f + static_cast<float>(i));
}

// A frame in which nothing is due: the cost every frame pays.
void BM_HandleTimeouts(benchmark::State& state) {
    Time::Reset();
    FillPending(static_cast<int>(state.range(0)));
    for (auto _ : state) Utils::HandleTimeouts();
    if (Utils::PendingTimeouts() != static_cast<size_t>(state.range(0))) state.SkipWithError("a timeout ran");
    test::ResetGameGlobals();
}
BENCHMARK(BM_HandleTimeouts)->Arg(1000);

// Registering among many and removing again: what a workshop pays for each stage timer.
void BM_SetAndRemoveTimeout(benchmark::State& state) {
    Time::Reset();
    FillPending(static_cast<int>(state.range(0)));
    float after = 500.0f;
    for (auto _ : state) {
        auto h = Utils::SetTimeout([] {}, after);
        Utils::RemoveTimeout(h);
        after += 0.25f;
        if (after > 1500.0f) after = 500.0f;
    }
    test::ResetGameGlobals();
}
BENCHMARK(BM_SetAndRemoveTimeout)->Arg(1000);

const std::array<double, 8> kAmounts = {0, 5.5, 999.5, 1234.5, 123456, 2.5e9, 7.77e20, 1e42};

void BM_FormatAmount(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        std::string s = Utils::FormatAmount(kAmounts[i], 3, false);
        benchmark::DoNotOptimize(s);
        i = (i + 1) % kAmounts.size();
    }
}
BENCHMARK(BM_FormatAmount);

void BM_FormatAmountRoundInt(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        std::string s = Utils::FormatAmount(kAmounts[i], 5, true);
        benchmark::DoNotOptimize(s);
        i = (i + 1) % kAmounts.size();
    }
}
BENCHMARK(BM_FormatAmountRoundInt);

void BM_FormatTime(benchmark::State& state) {
    const std::array<double, 4> seconds = {5, 125, 599, 4000};
    size_t i = 0;
    for (auto _ : state) {
        std::string s = Timer::FormatTime(seconds[i]);
        benchmark::DoNotOptimize(s);
        i = (i + 1) % seconds.size();
    }
}
BENCHMARK(BM_FormatTime);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
