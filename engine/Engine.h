#pragma once
// The frame loop. Engine::Frame is the one place where the order of a frame is written.

#include <memory>
#include <vector>

#include "engine/Backend.h"
#include "engine/Scene.h"

namespace km {

// What a window's state means for the loop. Only a minimised or hidden window is in the
// background (the pause notification, the store's write, the offline bonus on return): a
// window without focus keeps the game running at full rate, watched on a second screen, and
// is drawn at most kUnfocusedDrawRate times a second. A backend without a window is always
// focused and shown.
struct WindowState {
    bool focused = true;
    bool minimised = false;
    bool hidden = false;
};
struct WindowFrame {
    bool background = false;
    bool draw = true;
};
constexpr double kUnfocusedDrawRate = 30;
// `sinceDrawn`: real seconds since the window was last drawn.
WindowFrame DecideWindowFrame(const WindowState& window, double sinceDrawn);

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
