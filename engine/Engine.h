#pragma once
// The frame loop. Engine::Frame is the one place where the order of a frame is written.

#include <memory>
#include <vector>

#include "engine/Backend.h"
#include "engine/Scene.h"

namespace km {

class Engine {
public:
    explicit Engine(std::unique_ptr<IBackend> backend);
    ~Engine();

    static Engine* Current();

    Scene& scene() { return *scene_; }
    IBackend& backend() { return *backend_; }

    // Systems run in the order added; they are not owned.
    void AddSystem(IFrameSystem* system);
    void RemoveSystem(IFrameSystem* system);

    void Frame();
    // Runs frames until the application quits (window closed, Application::Quit).
    void RunUntilQuit();
    // Runs frames until `seconds` of unscaled game time have passed or the game quits.
    void RunFor(double seconds);

    void Pause();
    void Resume();
    // Delivers the quit notification, then destroys every object (so OnDestroy hooks write
    // what they must). Idempotent.
    void Quit();
    bool hasQuit() const { return quit_; }
    bool paused() const { return paused_; }

private:
    void HandleEvents(const AppEvents& events);

    std::unique_ptr<IBackend> backend_;
    std::unique_ptr<Scene> scene_;
    std::vector<IFrameSystem*> systems_;
    Engine* previous_ = nullptr;
    bool quit_ = false;
    bool paused_ = false;
};

}  // namespace km
