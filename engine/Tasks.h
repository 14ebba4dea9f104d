#pragma once
// Cooperative tasks on the frame loop (C++20 coroutines). A task runs on the main thread
// until it awaits, then resumes in the task step of a later frame:
//
//   Task Backup() { for (;;) { co_await WaitRealSeconds{5}; CopyFile(); } }
//   Tasks::Start(Backup(), this, TaskSegment::LowFrequency);
//
// A task belongs to a component and dies with it. Tasks on the low-frequency segment are
// only looked at a few times a second, for slow loops that need no frame precision.

#include <coroutine>
#include <cstddef>
#include <functional>

#include "engine/Object.h"

namespace km {

class Component;

struct WaitSeconds {  // seconds of scaled game time
    float seconds;
};
struct WaitRealSeconds {  // seconds of real time since start-up
    float seconds;
};
struct NextFrame {};
struct WaitUntil {
    std::function<bool()> condition;
};

enum class TaskSegment { Update, LowFrequency };

class Task {
public:
    struct promise_type {
        enum class Wait { None, Game, Real, Predicate };
        Wait wait = Wait::None;
        double until = 0;
        std::function<bool()> condition;

        Task get_return_object() { return Task{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
        std::suspend_always await_transform(WaitSeconds w);
        std::suspend_always await_transform(WaitRealSeconds w);
        std::suspend_always await_transform(NextFrame);
        std::suspend_always await_transform(WaitUntil w);
        bool Ready() const;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Task& operator=(Task&&) = delete;
    ~Task() {
        if (h_) h_.destroy();
    }
    Handle Release() {
        Handle h = h_;
        h_ = nullptr;
        return h;
    }

private:
    explicit Task(Handle h) : h_(h) {}
    Handle h_;
};

namespace Tasks {
// Runs the task at once up to its first await. owner may be null: the task then lives until
// it ends or Tasks::Reset().
void Start(Task task, const Component* owner, TaskSegment segment = TaskSegment::Update);
// Frame step: resume every task whose wait is over.
void ResumeDue();
void StopAllOf(const Component* owner);
size_t Count();
void Reset();
constexpr double kLowFrequencyPeriod = 0.25;  // seconds of real time
}  // namespace Tasks

}  // namespace km
