#pragma once
// The backend with no window: frames advance by a fixed delta as fast as the machine allows,
// application events come from a script, and drawing goes to an optional offscreen renderer.

#include <deque>
#include <functional>

#include "engine/Backend.h"

namespace km {

class HeadlessBackend final : public IBackend {
public:
    explicit HeadlessBackend(double frameDelta = 1.0 / 60.0) : frameDelta_(frameDelta) {}

    void PollEvents(AppEvents& events) override;
    double FrameDelta() override { return frameDelta_; }
    void Render(Scene& scene) override {
        if (renderer_) renderer_(scene);
    }

    void SetFrameDelta(double d) { frameDelta_ = d; }
    void QueuePause() { script_.push_back(Event::Pause); }
    void QueueResume() { script_.push_back(Event::Resume); }
    void QueueQuit() { script_.push_back(Event::Quit); }
    // Set by the rendering layer to draw each frame offscreen (screenshots, render tests).
    void SetRenderer(std::function<void(Scene&)> renderer) { renderer_ = std::move(renderer); }

private:
    enum class Event { Pause, Resume, Quit };
    double frameDelta_;
    std::deque<Event> script_;
    std::function<void(Scene&)> renderer_;
};

}  // namespace km
