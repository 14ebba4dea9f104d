#pragma once
// The game's two clocks. Scaled time drives the battle, workshops and timeouts; unscaled time
// drives panel animations and the store's throttle. Only Engine::Frame advances them.

#include <cstdint>

namespace km {

class Time {
public:
    static constexpr float kFixedDeltaTime = 0.02f;
    static constexpr float kMaximumDeltaTime = 0.1f;

    static float time() { return static_cast<float>(time_); }
    static double timeAsDouble() { return time_; }
    static float deltaTime() { return deltaTime_; }
    static float unscaledTime() { return static_cast<float>(unscaledTime_); }
    static double unscaledTimeAsDouble() { return unscaledTime_; }
    static float unscaledDeltaTime() { return unscaledDeltaTime_; }
    static float fixedDeltaTime() { return kFixedDeltaTime; }
    static float fixedTime() { return static_cast<float>(fixedTime_); }
    // Seconds of real time since start-up. Headless runs advance it by the simulated frame
    // deltas, so a throttle or a backup interval behaves the same at any run speed.
    static float realtimeSinceStartup() { return static_cast<float>(realtime_); }
    static uint64_t frameCount() { return frameCount_; }
    static bool inFrame() { return inFrame_; }

    static float timeScale() { return timeScale_; }
    static void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }

    // Engine internals.
    static void Reset();
    static void BeginFrame(double realDelta);
    static bool NextFixedStep();  // true while a fixed step is due this frame
    static void SetInFrame(bool in) { inFrame_ = in; }

private:
    static inline double time_ = 0, unscaledTime_ = 0, realtime_ = 0, fixedTime_ = 0;
    static inline double fixedAccumulator_ = 0;
    static inline float deltaTime_ = 0, unscaledDeltaTime_ = 0, timeScale_ = 1;
    static inline uint64_t frameCount_ = 0;
    static inline bool inFrame_ = false;
};

}  // namespace km
