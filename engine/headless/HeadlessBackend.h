#pragma once
// The backend with no window: frames advance by a fixed delta as fast as the machine allows,
// application events come from a script, and drawing goes to an optional offscreen renderer.

#include <deque>
#include <functional>

#include "engine/Backend.h"
#include "engine/Engine.h"

namespace km {

class HeadlessBackend final : public IBackend {
public:
    explicit HeadlessBackend(double frameDelta = 1.0 / 60.0) : frameDelta_(frameDelta) {}

    void PollEvents(AppEvents& events) override;
    double FrameDelta() override { return frameDelta_; }
    // Draws when the scripted window would be drawn this frame (always, unless SetWindow
    // said otherwise).
    void Render(Scene& scene) override;

    void SetFrameDelta(double d) { frameDelta_ = d; }
    void QueuePause() { script_.push_back(Event::Pause); }
    void QueueResume() { script_.push_back(Event::Resume); }
    void QueueQuit() { script_.push_back(Event::Quit); }
    // A scripted window: from the next frame on the backend reports pause and resume and
    // draws, or skips drawing, as a real window in that state would, on game time.
    void SetWindow(const WindowState& window) { window_ = window; }
    // Frames drawn so far.
    int drawnFrames() const { return drawn_; }
    // Set by the rendering layer to draw each frame offscreen (screenshots, render tests).
    void SetRenderer(std::function<void(Scene&)> renderer) { renderer_ = std::move(renderer); }

private:
    enum class Event { Pause, Resume, Quit };
    double frameDelta_;
    std::deque<Event> script_;
    std::function<void(Scene&)> renderer_;
    WindowState window_;
    bool background_ = false;
    double sinceDrawn_ = 1e9;
    int drawn_ = 0;
};

}  // namespace km
