/*
 * Runs queued actions one after another: the front of a shared deque is the running event, and
 * ending it pops it and starts the one behind. Control goes from Enqueue through RunNext to the
 * action, then back through Event::End and Finish, which may call RunNext again. Events hold the
 * state weakly, so one that outlives the queue finds nothing to advance.
 */
#include "core/EventQueue.h"

#include <algorithm>

#include "engine/Log.h"

namespace km {

struct EventQueue::State {
    std::deque<EventPtr> events;  // the head is the running event while eventRunning
    bool eventRunning = false;
    int holds = 0;
};

EventQueue::EventQueue() : state_(std::make_shared<State>()) {}
EventQueue::~EventQueue() = default;

EventQueue::EventPtr EventQueue::Enqueue(Action action) {
    auto event = std::make_shared<Event>(state_, std::move(action));
    state_->events.push_back(event);
    if (!state_->eventRunning) RunNext(state_);
    return event;
}

void EventQueue::RunNext() { RunNext(state_); }

void EventQueue::RunNext(const std::shared_ptr<State>& state) {
    if (state->events.empty() || state->holds > 0) return;
    // Set before the action runs, so an End inside it finds its event to be the running head and
    // an Enqueue inside it only appends.
    state->eventRunning = true;
    // A copy: the action may end the event, which pops it off the queue.
    EventPtr head = state->events.front();
    if (!head->action_) {
        Log::Error("EventQueue: an event without an action was ended at once");
        head->End();
        return;
    }
    head->action_(head);
}

void EventQueue::Event::End() {
    if (hasFinished_) return;
    hasFinished_ = true;
    if (auto state = parent_.lock()) Finish(state, *this);
}

void EventQueue::Finish(const std::shared_ptr<State>& state, Event& event) {
    auto& events = state->events;
    const bool isRunningHead = state->eventRunning && !events.empty() && events.front().get() == &event;
    if (!isRunningHead) {
        // Ended before its turn: it never runs, and the running event keeps its place.
        std::erase_if(events, [&event](const EventPtr& e) { return e.get() == &event; });
        return;
    }
    // The head goes and the flag clears before the next start. Under a hold RunNext then returns
    // with the flag false, which lets Release start the new head.
    events.pop_front();
    state->eventRunning = false;
    if (!events.empty()) RunNext(state);
}

void EventQueue::Hold() {
    ++state_->holds;
}

void EventQueue::Release() {
    if (state_->holds == 0) {
        Log::Error("EventQueue: released more often than held");
        return;
    }
    if (--state_->holds == 0 && !state_->eventRunning) RunNext(state_);
}

bool EventQueue::held() const {
    return state_->holds > 0;
}

bool EventQueue::eventRunning() const { return state_->eventRunning; }
size_t EventQueue::Count() const { return state_->events.size(); }

}  // namespace km
