/*
 * Drives an Engine on a HeadlessBackend from a script. Construction resets the process-wide state,
 * builds the engine and then boots the scene. Gestures feed Input and backend events go into its
 * queue, and in both cases Step runs the frames that deliver them.
 */
#include "engine/headless/HeadlessGame.h"

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Random.h"
#include "engine/Tasks.h"
#include "engine/Time.h"

namespace km {

void ResetEngineState(uint32_t seed) {
    Time::Reset();
    Input::Reset();
    Tasks::Reset();
    Random::InitState(seed);
    Application::ClearQuit();
}

HeadlessGame::HeadlessGame(Options options) : clock_(options.wallClock) {
    // Must precede boot, so that the scene is built on fresh time and input and on the chosen
    // random seed.
    ResetEngineState(options.seed);
    if (!options.dataDir.empty()) Application::SetPersistentDataPath(options.dataDir);
    auto backend = std::make_unique<HeadlessBackend>(options.frameDelta);
    // Taken before the move below empties the unique_ptr; the pointer does not own the backend.
    backend_ = backend.get();
    engine_ = std::make_unique<Engine>(std::move(backend));
    if (options.boot) options.boot(engine_->scene());
}

HeadlessGame::~HeadlessGame() {
    engine_.reset();
}

void HeadlessGame::Step(int frames) {
    // Stops early once the engine has quit, so later gestures run no frames.
    for (int i = 0; i < frames && !engine_->hasQuit(); ++i) engine_->Frame();
}

void HeadlessGame::Tap(Vector2 at, int id) {
    Input::PointerDown(id, at);
    Step();
    Input::PointerUp(id, at);
    Step();
}

void HeadlessGame::Drag(Vector2 from, Vector2 to, int frames, int id, bool release) {
    Input::PointerDown(id, from);
    if (frames <= 0) Input::PointerMove(id, to);
    Step();
    for (int i = 1; i <= frames; ++i) {
        // With frames = 4, k is 0.25, 0.5, 0.75 and 1, so the last move lands on `to`. With the
        // down and the release that makes six frames.
        float k = static_cast<float>(i) / static_cast<float>(frames);
        Input::PointerMove(id, from + (to - from) * k);
        Step();
    }
    if (!release) return;
    Input::PointerUp(id, to);
    Step();
}

void HeadlessGame::Wheel(Vector2 at, Vector2 notches) {
    Input::MouseMove(at);
    Input::MouseWheel(notches);
    Step();
}

void HeadlessGame::PressBack() {
    Input::KeyEvent(Key::Escape, true);
    Input::KeyEvent(Key::Escape, false);
    Step();
}

void HeadlessGame::Pause() {
    backend_->QueuePause();
    Step();
}
void HeadlessGame::Resume() {
    backend_->QueueResume();
    Step();
}
void HeadlessGame::Quit() {
    backend_->QueueQuit();
    Step();
}

}  // namespace km
