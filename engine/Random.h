#pragma once
// The one seedable random generator of the engine (xorshift128). Game code draws only from
// here, so a headless run with a fixed seed replays the same battle.

#include <cstdint>

namespace km {

class Random {
public:
    struct State {
        uint32_t s0, s1, s2, s3;
        bool operator==(const State&) const = default;
    };

    static void InitState(uint32_t seed);
    static State GetState() { return state_; }
    static void SetState(State s) { state_ = s; }
    // A hash of the current state; RandomExtended seeds its private generators with it.
    static int32_t StateHash();

    static uint32_t NextUInt();
    // Uniform in [0, 1] (both ends reachable, like the range of a float slider).
    static float value();
    // Uniform in [min, max].
    static float Range(float min, float max);
    // Uniform in [min, max); max <= min gives min.
    static int Range(int min, int max);

private:
    static inline State state_{123456789u, 362436069u, 521288629u, 88675123u};
};

// An independent xorshift generator with the same algorithms, for private streams.
class RandomStream {
public:
    explicit RandomStream(int32_t seed);
    uint32_t NextUInt();
    double NextDouble();  // [0, 1)

private:
    Random::State state_;
};

}  // namespace km
