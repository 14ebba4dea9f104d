// Reading a remote value in a hot path: the damage multiplier applied to every hit of a
// battle frame, against the same loop over a plain static field.
#include <benchmark/benchmark.h>

#include <array>

#include "core/RemoteConfig.h"
#include "support/GameGlobals.h"

namespace km {
namespace {

std::array<float, 256> Hits() {
    std::array<float, 256> hits{};
    for (size_t i = 0; i < hits.size(); ++i) hits[i] = 10.0f + static_cast<float>(i % 7);
    return hits;
}

// The same loop for both: the multiplier is read again for every hit, as a damage pipeline
// that calls out between hits would. Both compile to the same instructions (one load folded
// into the multiply); the loops are aligned alike so neither pays for where it happens to sit.
template <class Multiplier>
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("align-loops=64")))
#endif
void DamageLoop(benchmark::State& state, const Multiplier& multiplier) {
    auto hits = Hits();
    for (auto _ : state) {
        float total = 0;
        for (float h : hits) {
            total += h * static_cast<float>(multiplier);
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(hits.size()));
}

void BM_DamageWithPlainField(benchmark::State& state) {
    static float plain = 1;
    benchmark::DoNotOptimize(&plain);  // unknown to the optimiser, like a tuning field
    DamageLoop(state, plain);
}
BENCHMARK(BM_DamageWithPlainField);

void BM_DamageWithRemoteValue(benchmark::State& state) {
    test::ResetGameGlobals();  // the multiplier at its default, as before any fetch
    DamageLoop(state, RemoteConfig::dmgMultipler);
}
BENCHMARK(BM_DamageWithRemoteValue);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
