#include "engine/Engine.h"

#include <algorithm>

#include "engine/Application.h"
#include "engine/FrameStats.h"
#include "engine/Input.h"
#include "engine/Tasks.h"
#include "engine/Time.h"
#include "engine/ui/Layout.h"

namespace km {
namespace {
Engine* gCurrent = nullptr;
}

WindowFrame DecideWindowFrame(const WindowState& w, double sinceDrawn) {
    WindowFrame f;
    f.background = w.minimised || w.hidden;
    // A little slack, so a frame that comes a hair early at 60 Hz is not skipped and the
    // rate halved to 20.
    constexpr double kSlack = 0.002;
    f.draw = !f.background && (w.focused || sinceDrawn + kSlack >= 1.0 / kUnfocusedDrawRate);
    return f;
}

Engine::Engine(std::unique_ptr<IBackend> backend)
    : backend_(std::move(backend)), scene_(std::make_unique<Scene>()), previous_(gCurrent) {
    gCurrent = this;
    Application::ClearQuit();
}

Engine::~Engine() {
    Quit();
    if (gCurrent == this) gCurrent = previous_;
}

Engine* Engine::Current() {
    return gCurrent;
}

void Engine::AddSystem(IFrameSystem* system) {
    if (std::find(systems_.begin(), systems_.end(), system) == systems_.end())
        systems_.push_back(system);
}
void Engine::RemoveSystem(IFrameSystem* system) {
    std::erase(systems_, system);
}

void Engine::Frame() {
    if (quit_) return;
    FrameStats::Get().BeginFrame();
    Time::SetInFrame(true);

    // 1. Input and application events. The backend queues what arrived since the last
    //    frame and Input applies the queue, in that order, so a press reaches the game in the
    //    frame it was polled, not one frame later.
    AppEvents events;
    backend_->PollEvents(events);
    Input::BeginFrame(Time::realtimeSinceStartup());
    HandleEvents(events);
    if (quit_) return;

    // 2. Time: unscaled delta, scaled delta, both clamped.
    Time::BeginFrame(backend_->FrameDelta());

    // 3. Fixed steps: FixedUpdate hooks, the physics step, then trigger callbacks.
    // Systems are walked on a copy: a system may install another (the physics world joins
    // when its first collider wakes).
    {
        PhaseTimer fixed(FramePhase::Fixed);
        while (Time::NextFixedStep()) {
            scene_->RunFixedUpdate();
            for (auto* s : std::vector(systems_)) s->FixedStep(Time::fixedDeltaTime());
            for (auto* s : std::vector(systems_)) s->AfterFixedStep();
        }
    }

    {
        PhaseTimer update(FramePhase::Update);
        // 4. UI events: pointer hits go to the top-most interactable widget.
        for (auto* s : std::vector(systems_)) s->DispatchUiEvents();

        // 5. Start for components created since the last frame.
        scene_->RunStart();

        // 6. Update, group by group (timeouts, store, game state, location, armies,
        //    workshops, entities, weapons, bodies, projectiles, everything else,
        //    presentation).
        scene_->RunUpdate();

        // 7. Cooperative tasks.
        Tasks::ResumeDue();

        // 8. LateUpdate and deferred destruction.
        scene_->RunLateUpdate();
        scene_->FlushDestroyed();
    }

    // 9. UI layout, then render. Layout comes after everything that may move, create or
    //    destroy UI this frame, and is the only step that moves layout rectangles: drawing
    //    and hit-testing read what it resolved.
    {
        PhaseTimer layout(FramePhase::Layout);
        Layout::Run(*scene_);
    }
    {
        PhaseTimer render(FramePhase::Render);
        for (auto* s : std::vector(systems_)) s->BeforeRender(*scene_);
        backend_->Render(*scene_);
    }

    Time::SetInFrame(false);
    if (Application::quitRequested()) Quit();
}

void Engine::HandleEvents(const AppEvents& events) {
    if (events.pause) Pause();
    if (events.resume) Resume();
    if (events.quit) Quit();
}

void Engine::RunUntilQuit() {
    while (!quit_) Frame();
}

void Engine::RunFor(double seconds) {
    double end = Time::unscaledTimeAsDouble() + seconds;
    while (!quit_ && Time::unscaledTimeAsDouble() + 1e-9 < end) Frame();
}

void Engine::Pause() {
    if (paused_ || quit_) return;
    paused_ = true;
    scene_->SendApplicationPause(true);
}

void Engine::Resume() {
    if (!paused_ || quit_) return;
    paused_ = false;
    scene_->SendApplicationPause(false);
}

void Engine::Quit() {
    if (quit_) return;
    quit_ = true;
    Time::SetInFrame(false);
    scene_->SendApplicationQuit();
    scene_.reset();  // destroys every object, persistent ones included
    Tasks::Reset();
}

}  // namespace km
