#pragma once
// A whole game run without a window, for tests, benchmarks and `kettlemark --headless`:
// boots a scene with a data folder, steps frames at a fixed delta, moves the wall clock, and
// sends pause, resume and quit. Restarting is destroying it and making another with the same
// data folder.

#include <filesystem>
#include <functional>
#include <memory>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Math.h"
#include "engine/headless/HeadlessBackend.h"

namespace km {

class HeadlessGame {
public:
    struct Options {
        std::filesystem::path dataDir;  // the save folder
        uint32_t seed = 1;
        double frameDelta = 1.0 / 60.0;
        DateTime wallClock = DateTime::FromCivil(2026, 1, 5, 12, 0, 0);
        std::function<void(Scene&)> boot;  // builds the scene
    };

    explicit HeadlessGame(Options options);
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    void Step(int frames = 1);
    void RunFor(double seconds) { engine_->RunFor(seconds); }
    void AdvanceWallClock(double seconds) { clock_.Advance(seconds); }
    // Each is delivered at the start of the next frame, which this runs.
    void Pause();
    void Resume();
    void Quit();

    // Scripted input, the way a player's hand gives it; each runs the frames it needs. A
    // gesture's events arrive at the start of the frame after they are made, like a window's.
    // Down, one frame, up, one frame.
    void Tap(Vector2 at, int pointerId = 0);
    // Down at `from`, then `frames` frames moving in equal steps to `to`, then (with
    // `release`) up there in one more frame. frames = 0 jumps there in the frame of the down.
    void Drag(Vector2 from, Vector2 to, int frames, int pointerId = 0, bool release = true);
    // Moves the mouse to `at` and turns the wheel by `notches` (y > 0 away from the player),
    // then runs one frame.
    void Wheel(Vector2 at, Vector2 notches);
    // Presses and releases the back key (Escape) and runs the frame that sees the press.
    void PressBack();

    Engine& engine() { return *engine_; }
    Scene& scene() { return engine_->scene(); }
    HeadlessBackend& backend() { return *backend_; }
    ManualClock& clock() { return clock_; }

private:
    ManualClock clock_;
    HeadlessBackend* backend_;
    std::unique_ptr<Engine> engine_;
};

// Resets the engine's process-wide state (time, input, random, tasks) for a fresh run.
void ResetEngineState(uint32_t seed);

}  // namespace km
