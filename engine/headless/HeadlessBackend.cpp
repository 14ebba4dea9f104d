#include "engine/headless/HeadlessBackend.h"

namespace km {

void HeadlessBackend::PollEvents(AppEvents& events) {
    // One scripted event per frame, so a pause and a resume are seen on different frames.
    if (script_.empty()) return;
    Event e = script_.front();
    script_.pop_front();
    switch (e) {
        case Event::Pause: events.pause = true; break;
        case Event::Resume: events.resume = true; break;
        case Event::Quit: events.quit = true; break;
    }
}

}  // namespace km
