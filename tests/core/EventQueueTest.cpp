#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/EventQueue.h"
#include "support/TempDir.h"

namespace km {
namespace {

// Records which events started and keeps them, so a test can end them like a closing pop-up.
class EventQueueTest : public ::testing::Test {
protected:
    EventQueue queue;
    std::vector<std::string> started;
    std::map<std::string, EventQueue::EventPtr> running;

    EventQueue::EventPtr Add(const std::string& name) {
        // In an idle queue this action runs before Enqueue returns, so started and running may be
        // filled before the caller has its pointer.
        return queue.Enqueue([this, name](const EventQueue::EventPtr& e) {
            started.push_back(name);
            running[name] = e;
        });
    }
};

TEST_F(EventQueueTest, RunsOneEventAtATimeInArrivalOrder) {
    auto a = Add("a");
    Add("b");
    Add("c");
    EXPECT_EQ(started, std::vector<std::string>{"a"});
    EXPECT_TRUE(queue.eventRunning());
    EXPECT_EQ(running["a"], a) << "the action receives its own event";
    running["a"]->End();
    EXPECT_EQ(started, (std::vector<std::string>{"a", "b"}));
    running["b"]->End();
    running["c"]->End();
    EXPECT_EQ(started, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(queue.eventRunning());
    EXPECT_EQ(queue.Count(), 0u);

    Add("d");  // an idle queue starts a new event at once
    EXPECT_EQ(started.back(), "d");
}

TEST_F(EventQueueTest, EndingTwiceAdvancesTheQueueOnlyOnce) {
    Add("a");
    Add("b");
    Add("c");
    running["a"]->End();
    // If this second call advanced the queue again, it would push out "b", which is still running,
    // and start "c" too early.
    running["a"]->End();
    EXPECT_TRUE(running["a"]->hasFinished());
    EXPECT_EQ(started, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(running["b"]->hasFinished());
}

TEST_F(EventQueueTest, EventsThatEndAtOnceLetTheWholeQueueRunThrough) {
    std::vector<std::string> order;
    queue.Enqueue([&](const EventQueue::EventPtr& e) {
        order.push_back("first");
        // Enqueued by a running event: waits its turn, then runs within this End.
        queue.Enqueue([&](const EventQueue::EventPtr& inner) {
            order.push_back("nested");
            inner->End();
        });
        order.push_back("first done");
        // "nested" was enqueued while this event ran, so it starts inside this End, after "first
        // done" was recorded.
        e->End();
    });
    EXPECT_EQ(order, (std::vector<std::string>{"first", "first done", "nested"}));
    EXPECT_FALSE(queue.eventRunning());
}

TEST_F(EventQueueTest, EndingAWaitingEventDropsItAndLeavesTheRunningOneInPlace) {
    Add("a");
    auto b = Add("b");
    Add("c");
    // "b" has not started, so ending it must not count as the end of "a". It is passed over when
    // its turn comes.
    b->End();
    EXPECT_EQ(started, std::vector<std::string>{"a"}) << "the running event keeps running";
    running["a"]->End();
    EXPECT_EQ(started, (std::vector<std::string>{"a", "c"})) << "the ended event never runs";
}

// A hold (a video on screen) lets the running event run on and keeps the next from
// starting until the last of nested holds is released; a release with no hold is ignored.
TEST_F(EventQueueTest, AHeldQueueStartsNothingUntilTheLastRelease) {
    Add("a");
    queue.Hold();
    queue.Hold();
    Add("b");
    running["a"]->End();
    EXPECT_EQ(started, std::vector<std::string>{"a"}) << "nothing starts while held";
    EXPECT_FALSE(queue.eventRunning());
    queue.Release();
    EXPECT_EQ(started, std::vector<std::string>{"a"}) << "one hold is left";
    queue.Release();
    EXPECT_EQ(started, (std::vector<std::string>{"a", "b"}));
    queue.Release();  // one too many
    EXPECT_FALSE(queue.held());
    queue.Hold();
    Add("c");
    EXPECT_EQ(started.size(), 2u) << "an over-release does not loosen the next hold";
    running["b"]->End();
    queue.Release();
    EXPECT_EQ(started.back(), "c");
}

TEST_F(EventQueueTest, EventsOutliveTheirQueueAndAnEmptyActionDoesNotStallIt) {
    EventQueue::EventPtr kept;
    {
        // The action does not end its event, so the event is still running when the queue is
        // destroyed at the closing brace.
        EventQueue shortLived;
        kept = shortLived.Enqueue([](const EventQueue::EventPtr&) {});
    }
    kept->End();  // a pop-up closing after its queue went
    EXPECT_TRUE(kept->hasFinished());

    test::LogCapture log;
    // There is no action that could call End, so the queue has to log the problem and move on by
    // itself, or "after" would wait forever.
    queue.Enqueue(nullptr);
    Add("after");
    EXPECT_EQ(started, std::vector<std::string>{"after"});
    EXPECT_FALSE(log.lines().empty());
}

}  // namespace
}  // namespace km
