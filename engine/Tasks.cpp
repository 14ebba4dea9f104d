/*
 * Runs coroutine tasks on the frame loop. Start runs a task up to its first wait and parks it in a
 * shared list; each await stores its condition in the promise, and ResumeDue resumes the entries
 * whose condition holds. The list owns the parked coroutine frames, so finished, stopped and
 * orphaned tasks have to be destroyed here.
 */
#include "engine/Tasks.h"

#include <exception>
#include <vector>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Time.h"

namespace km {
namespace {
// A null `handle` marks a dead slot, to be erased at the end of ResumeDue.
struct Entry {
    Task::Handle handle;
    Handle owner;  // null: no owner
    bool hasOwner;
    TaskSegment segment;
};
std::vector<Entry>& Entries() {
    static std::vector<Entry> e;
    return e;
}
double& LastLowFrequency() {
    static double t = -1;
    return t;
}
bool OwnerAlive(const Entry& e) { return !e.hasOwner || Object::Resolve(e.owner) != nullptr; }
}  // namespace

// Logging and swallowing the exception keeps it out of resume(), so one failing task does not end
// the walk over the others.
void Task::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& ex) {
        Log::Error(std::string("task stopped by an exception: ") + ex.what());
    } catch (...) {
        Log::Error("task stopped by an unknown exception");
    }
}

std::suspend_always Task::promise_type::await_transform(WaitSeconds w) {
    wait = Wait::Game;
    // The deadline is absolute: waiting 1.5 s at time 10 gives 11.5, and the first check at or
    // after that resumes the task.
    until = Time::timeAsDouble() + w.seconds;
    return {};
}
std::suspend_always Task::promise_type::await_transform(WaitRealSeconds w) {
    wait = Wait::Real;
    until = Time::realtimeSinceStartup() + static_cast<double>(w.seconds);
    return {};
}
std::suspend_always Task::promise_type::await_transform(NextFrame) {
    wait = Wait::None;
    return {};
}
std::suspend_always Task::promise_type::await_transform(WaitUntil w) {
    wait = Wait::Predicate;
    condition = std::move(w.condition);
    return {};
}

bool Task::promise_type::Ready() const {
    switch (wait) {
        case Wait::None: return true;
        case Wait::Game: return Time::timeAsDouble() >= until;
        case Wait::Real: return Time::realtimeSinceStartup() >= until;
        // An empty condition counts as met, so it cannot block a task forever.
        case Wait::Predicate: return !condition || condition();
    }
    return true;
}

namespace Tasks {

void Start(Task task, const Component* owner, TaskSegment segment) {
    Task::Handle h = task.Release();
    if (!h) return;
    h.resume();
    if (h.done()) {
        h.destroy();
        return;
    }
    Entries().push_back({h, owner ? owner->GetHandle() : Handle{}, owner != nullptr, segment});
}

void ResumeDue() {
    bool lowFrequencyTick = false;
    double now = Time::realtimeSinceStartup();
    // A negative stamp means no tick yet, so the first call always ticks.
    if (LastLowFrequency() < 0 || now - LastLowFrequency() >= kLowFrequencyPeriod) {
        lowFrequencyTick = true;
        LastLowFrequency() = now;
    }
    // Walk by index over the entries that existed at the start: tasks started by a resumed
    // task are appended and first looked at next frame.
    auto& entries = Entries();
    size_t n = entries.size();
    for (size_t i = 0; i < n; ++i) {
        Entry& e = entries[i];
        if (!e.handle) continue;
        // Checked before Ready, so a predicate that uses the owner is not called after the owner
        // is gone.
        if (!OwnerAlive(e)) {
            e.handle.destroy();
            e.handle = nullptr;
            continue;
        }
        // A low-frequency task whose wait is over still stays parked until the next tick.
        if (e.segment == TaskSegment::LowFrequency && !lowFrequencyTick) continue;
        if (!e.handle.promise().Ready()) continue;
        Task::Handle h = e.handle;
        h.resume();  // may push_back: `e` is not used after this line
        if (h.done()) {
            h.destroy();
            entries[i].handle = nullptr;
        }
    }
    std::erase_if(entries, [](const Entry& x) { return !x.handle; });
}

void StopAllOf(const Component* owner) {
    if (!owner) return;
    Handle oh = owner->GetHandle();
    for (auto& e : Entries())
        if (e.handle && e.hasOwner && e.owner == oh) {
            e.handle.destroy();
            // The slot is nulled and not erased, because a task resumed by ResumeDue may call this
            // during its walk by index.
            e.handle = nullptr;
        }
}

size_t Count() {
    size_t n = 0;
    // Tasks whose owner is gone but which are not yet swept are left out.
    for (auto& e : Entries())
        if (e.handle && OwnerAlive(e)) ++n;
    return n;
}

void Reset() {
    for (auto& e : Entries())
        if (e.handle) e.handle.destroy();
    Entries().clear();
    // An old stamp would hold back low-frequency tasks if the clock started again from zero.
    LastLowFrequency() = -1;
}

}  // namespace Tasks
}  // namespace km

