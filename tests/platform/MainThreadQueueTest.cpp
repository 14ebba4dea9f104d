/*
 * Checks the queue that carries work from other threads to the main one, and the pump that drains
 * it once per frame. Posted work waits until some thread calls Drain, and then runs there in
 * posting order. The last test goes through a headless game, where stepping a frame does the
 * draining.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/headless/HeadlessGame.h"
#include "platform/MainThreadQueue.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km {
namespace {

TEST(MainThreadQueue, RunsPostedWorkInOrderOnTheDrainingThreadOnly) {
    MainThreadQueue queue;
    std::vector<int> ran;
    std::thread::id mainId = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    std::thread worker([&] {
        // The index is captured by value because the closure runs long after the loop has moved
        // on.
        for (int i = 0; i < 100; ++i) queue.Post([&, i] {
            ran.push_back(i);
            ranOn.push_back(std::this_thread::get_id());
        });
    });
    worker.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the drain";
    EXPECT_EQ(queue.Drain(), 100u);
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<size_t>(i)], i);
    for (auto id : ranOn) EXPECT_EQ(id, mainId);
}

TEST(MainThreadQueue, WorkPostedWhileDrainingWaitsAndAThrowDoesNotLoseTheRest) {
    MainThreadQueue queue;
    test::LogCapture log;
    std::vector<std::string> ran;
    queue.Post([&] {
        ran.push_back("first");
        queue.Post([&] { ran.push_back("posted while draining"); });
    });
    queue.Post([] { throw std::runtime_error("boom"); });
    queue.Post([&] { ran.push_back("after the throw"); });
    // The throwing item counts as run, giving 3. The item posted during the drain is left out and
    // stays as the 1 pending, so work that posts again cannot keep a single drain going forever.
    EXPECT_EQ(queue.Drain(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "after the throw"}));
    EXPECT_TRUE(log.Contains("boom"));
    EXPECT_EQ(queue.Pending(), 1u);
    queue.Drain();
    EXPECT_EQ(ran.back(), "posted while draining");
}

TEST(MainThreadPump, OnePumpPerSceneDrainsTheMainQueueEveryFrame) {
    test::FreshGameGlobals fresh;
    HeadlessGame game({});
    MainThreadPump* pump = MainThreadPump::Ensure(game.scene());
    // Asking again for the same scene returns the existing pump instead of adding a second.
    EXPECT_EQ(MainThreadPump::Ensure(game.scene()), pump);
    int runs = 0;
    MainThreadQueue::Main().Post([&] { ++runs; });
    game.Step();
    EXPECT_EQ(runs, 1);
    MainThreadQueue::Main().Post([&] { ++runs; });
    game.Step();
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace km
