#include "engine/headless/HeadlessBackend.h"

namespace km {

void HeadlessBackend::PollEvents(AppEvents& events) {
    sinceDrawn_ += frameDelta_;
    bool background = DecideWindowFrame(window_, 0).background;
    if (background != background_) {
        background_ = background;
        (background ? events.pause : events.resume) = true;
    }
    // One scripted event per frame, so a pause and a resume are seen on different frames.
    if (script_.empty()) return;
    Event e = script_.front();
    script_.pop_front();
    switch (e) {
        case Event::Pause:
            events.pause = true;
            break;
        case Event::Resume:
            events.resume = true;
            break;
        case Event::Quit:
            events.quit = true;
            break;
    }
}

void HeadlessBackend::Render(Scene& scene) {
    if (!DecideWindowFrame(window_, sinceDrawn_).draw) return;
    sinceDrawn_ = 0;
    ++drawn_;
    if (renderer_) renderer_(scene);
}

}  // namespace km
