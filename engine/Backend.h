#pragma once
// What a platform backend gives the frame loop. The SDL backend opens a window; the headless
// one has none and runs at whatever fixed step the caller sets.

namespace km {

class Scene;

struct AppEvents {
    bool quit = false;
    bool pause = false;   // the application went to the background (minimised or hidden)
    bool resume = false;  // ...and came back
};

class IBackend {
public:
    virtual ~IBackend() = default;
    // Frame step 1: feeds Input and reports application events.
    virtual void PollEvents(AppEvents& events) = 0;
    // Real seconds since the previous frame.
    virtual double FrameDelta() = 0;
    // Frame step 8, last: draws the scene.
    virtual void Render(Scene& scene) = 0;
};

// Engine-level systems with work inside the frame (physics, the UI event system). They are
// called at fixed places of Engine::Frame; a system that is not installed is simply absent.
class IFrameSystem {
public:
    virtual ~IFrameSystem() = default;
    virtual void FixedStep(float /*dt*/) {}       // after the FixedUpdate hooks of one step
    virtual void AfterFixedStep() {}              // deliver what the step collected (triggers)
    virtual void DispatchUiEvents() {}            // pointer hits to widgets
    virtual void BeforeRender(Scene& /*scene*/) {}
};

}  // namespace km
