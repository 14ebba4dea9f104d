/*
 * Collects closures from other threads under a mutex and runs them where Drain is called.
 * MainThreadPump drains the shared queue at each update. The lock covers only the container, never
 * the running of a closure.
 */
#include "platform/MainThreadQueue.h"

#include <exception>
#include <string>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace km {

MainThreadQueue& MainThreadQueue::Main() {
    static MainThreadQueue queue;
    return queue;
}

void MainThreadQueue::Post(std::function<void()> work) {
    if (!work) return;
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
}

size_t MainThreadQueue::Drain() {
    // Swapping the batch out lets a closure Post without deadlocking on the mutex, and keeps work
    // that posts itself again from looping forever within one Drain.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    for (auto& work : batch) {
        try {
            work();
        } catch (const std::exception& e) {
            Log::Error(std::string("main-thread work stopped by an exception: ") + e.what());
        } catch (...) {
            Log::Error("main-thread work stopped by an unknown exception");
        }
    }
    return batch.size();
}

size_t MainThreadQueue::Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void MainThreadQueue::Clear() {
    // Declared before the lock so that it is destroyed after the unlock: a dropped closure's
    // captures may then run destructors that use the queue.
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
}

void MainThreadPump::Update() { MainThreadQueue::Main().Drain(); }

MainThreadPump* MainThreadPump::Ensure(Scene& scene) {
    if (auto* pump = scene.FindComponent<MainThreadPump>()) return pump;
    GameObject* holder = scene.CreateObject("MainThreadPump");
    holder->SetPersistent(true);
    return holder->AddComponent<MainThreadPump>();
}

KM_REGISTER_COMPONENT(MainThreadPump);

}  // namespace km
