/*
 * Expands a seed into four state words and steps them, for one shared static generator and for
 * streams that each keep their own state.
 */
#include "engine/Random.h"

#include <initializer_list>

namespace km {
namespace {
Random::State Seeded(uint32_t seed) {
    // Spread the seed over four words with an LCG, as a zero state would stall xorshift.
    Random::State s{};
    s.s0 = seed;
    s.s1 = s.s0 * 1812433253u + 1;
    s.s2 = s.s1 * 1812433253u + 1;
    s.s3 = s.s2 * 1812433253u + 1;
    if ((s.s0 | s.s1 | s.s2 | s.s3) == 0) s.s0 = 1;
    return s;
}
uint32_t Step(Random::State& st) {
    uint32_t t = st.s0 ^ (st.s0 << 11);
    st.s0 = st.s1;
    st.s1 = st.s2;
    st.s2 = st.s3;
    st.s3 = st.s3 ^ (st.s3 >> 19) ^ t ^ (t >> 8);
    return st.s3;
}
}  // namespace

void Random::InitState(uint32_t seed) { state_ = Seeded(seed); }

int32_t Random::StateHash() {
    uint32_t h = 2166136261u;
    for (uint32_t w : {state_.s0, state_.s1, state_.s2, state_.s3}) {
        h ^= w;
        h *= 16777619u;
    }
    return static_cast<int32_t>(h);
}

uint32_t Random::NextUInt() { return Step(state_); }

// Dividing by the mask itself makes a draw with all 23 low bits set give exactly 1.
float Random::value() { return static_cast<float>(NextUInt() & 0x7FFFFFu) / static_cast<float>(0x7FFFFFu); }

float Random::Range(float min, float max) { return min + (max - min) * value(); }

int Random::Range(int min, int max) {
    // An empty range returns without drawing, so it does not advance the sequence.
    if (max <= min) return min;
    // The subtraction is done in 64 bits because the span can exceed an int. Range(3, 7) has span
    // 4, so a draw of 10 gives 3 + 10 % 4 = 5.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(min + static_cast<int64_t>(NextUInt() % span));
}

RandomStream::RandomStream(int32_t seed) : state_(Seeded(static_cast<uint32_t>(seed))) {}
uint32_t RandomStream::NextUInt() { return Step(state_); }
double RandomStream::NextDouble() {
    uint64_t hi = NextUInt() >> 5, lo = NextUInt() >> 6;  // 53 bits
    return static_cast<double>((hi << 26) | lo) / 9007199254740992.0;
}

}  // namespace km
