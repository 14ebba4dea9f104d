#pragma once
// A serial queue of long-running events, such as full-screen pop-ups: one runs at a time, in
// arrival order, and the next starts only when the running one calls End().
//
//   queue.Enqueue([](const EventQueue::EventPtr& e) { ShowLevelUp(/*onClose=*/[e] { e->End(); }); });
//
// Events are shared, so an owner may keep one past the queue; ending it then does nothing
// more than mark it finished.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace km {

class EventQueue {
    struct State;

public:
    class Event;
    using EventPtr = std::shared_ptr<Event>;
    using Action = std::function<void(const EventPtr&)>;

    class Event {
    public:
        Event(std::weak_ptr<State> parent, Action action)
            : parent_(std::move(parent)), action_(std::move(action)) {}

        // Ends the event once; later calls do nothing. Ending the running event starts the
        // next one at once; ending one that still waits takes it off the queue unrun.
        void End();
        bool hasFinished() const { return hasFinished_; }

    private:
        friend class EventQueue;
        std::weak_ptr<State> parent_;
        Action action_;
        bool hasFinished_ = false;
    };

    EventQueue();
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Appends the event and starts it at once when nothing is running.
    EventPtr Enqueue(Action action);
    // Marks the queue running and starts the head event (not while held).
    void RunNext();

    // While the queue is held no event starts; a running one runs on. Holds nest: the last
    // release starts the head event when none is running. For what covers the screen without
    // being one of the queue's pop-ups (a rewarded video), so a pop-up does not open under it.
    void Hold();
    void Release();
    bool held() const;

    bool eventRunning() const;
    size_t Count() const;  // waiting and running events

private:
    static void RunNext(const std::shared_ptr<State>& state);
    static void Finish(const std::shared_ptr<State>& state, Event& event);
    std::shared_ptr<State> state_;
};

}  // namespace km
