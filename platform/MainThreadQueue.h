#pragma once
// Hands work finished on another thread back to the main thread. Worker threads Post a
// closure; the MainThreadPump component drains the queue once per frame, at the start of the
// update step, so everything the game reads and writes stays on the main thread.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class Scene;

class MainThreadQueue {
public:
    // The queue the pump drains; services post here unless a test gives them its own queue.
    static MainThreadQueue& Main();

    // Any thread. The closure runs at the next Drain on the main thread.
    void Post(std::function<void()> work);
    // Main thread. Runs what was posted before the call, in order; work posted while draining
    // waits for the next call. A closure that throws is logged and the rest still run.
    size_t Drain();
    size_t Pending() const;
    // Forgets queued work without running it (a fresh run in the same process).
    void Clear();

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

class MainThreadPump : public Component {
public:
    KM_COMPONENT(MainThreadPump)
    // First group: completions reach the game before anything else updates this frame.
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Timeouts;

    void Update() override;

    // The scene's pump, created on a persistent object of its own when there is none yet.
    // Whoever starts asynchronous work calls it, so completions are never left undrained.
    static MainThreadPump* Ensure(Scene& scene);
};

}  // namespace km
