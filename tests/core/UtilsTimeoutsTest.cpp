/*
 * Drives the timeouts of Utils through a headless game with a fixed frame length. Registering goes
 * through static functions and returns a handle; the Utils component that the boot hook adds then
 * runs the due callbacks in a pass during the frame, in deadline order. Tests register, step or
 * run the game for a while, and compare what ran with the number still pending. Callbacks write to
 * counters or to the fixture's list, so these have to stay alive as long as the callbacks can run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Utils.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "support/TempDir.h"

namespace km {
namespace {

// Runs a hook in the default update group, after the timeouts of the same frame.
class LateRegistrar : public Component {
public:
    std::function<void()> onUpdate;
    void Update() override {
        // The hook is moved out and the field emptied before the call, so it runs once even if it
        // throws, and it may install a new hook without destroying itself.
        if (onUpdate) std::exchange(onUpdate, nullptr)();
    }
};

HeadlessGame::Options GameWithUtils(double frameDelta = 0.05) {
    HeadlessGame::Options o;
    o.frameDelta = frameDelta;
    o.boot = [](Scene& s) { s.CreateObject("Services")->AddComponent<Utils>(); };
    return o;
}

class TimeoutTest : public ::testing::Test {
protected:
    HeadlessGame game{GameWithUtils()};
    std::vector<std::string> ran;
    std::function<void()> Record(std::string tag) {
        return [this, tag] { ran.push_back(tag); };
    }
    void SetUp() override { game.Step(); }
};

TEST_F(TimeoutTest, SameDelayGetsDistinctDeadlinesAndRunsInRegistrationOrder) {
    auto a = Utils::SetTimeout(Record("a"), 0.5f);
    auto b = Utils::SetTimeout(Record("b"), 0.5f);
    auto c = Utils::SetTimeout(Record("c"), 0.5f);
    EXPECT_DOUBLE_EQ(a.T, Time::timeAsDouble() + 0.5);
    // A deadline that is taken moves on by a ten-millionth of itself plus 0.0001: if a.T were 10,
    // b.T would be 10.000101. The order of deadlines is thereby the order of registration.
    EXPECT_EQ(b.T, a.T + a.T / 10'000'000.0 + 0.0001) << "a.T=" << a.T << " b.T=" << b.T;
    EXPECT_LT(b.T, c.T);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a.isReoccuring);
    EXPECT_EQ(a.reoccurTime, 0.0f);
    game.RunFor(0.4);
    EXPECT_TRUE(ran.empty());
    game.RunFor(0.2);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Utils::PendingTimeouts(), 0u);
}

TEST_F(TimeoutTest, DelayFollowsTheTimeScaleInForceAtRegistration) {
    Time::SetTimeScale(0.5f);
    // At scale 0.5 the first deadline lies 0.5 game seconds ahead and the second 1.0. After 0.9
    // real seconds the game clock has moved about 0.45, after 1.1 about 0.55, and after 1.8 about
    // 0.9.
    Utils::SetTimeout(Record("real"), 1.0f);                        // 1 real second at 0.5
    Utils::SetTimeout(Record("game"), 1.0f, false, /*useTimescale=*/true);  // 1 game second
    game.RunFor(0.9);
    EXPECT_TRUE(ran.empty());
    game.RunFor(0.2);
    EXPECT_EQ(ran, std::vector<std::string>{"real"});
    game.RunFor(0.7);
    EXPECT_EQ(ran.size(), 1u) << "a game second lasts two real seconds at time scale 0.5";
    game.RunFor(0.2);
    EXPECT_EQ(ran, (std::vector<std::string>{"real", "game"}));

    // Registered in play, then paused: at 0.01 the remaining delay stretches a hundredfold.
    Time::SetTimeScale(1.0f);
    Utils::SetTimeout(Record("paused"), 1.0f);
    Time::SetTimeScale(0.01f);
    // The deadline stays 1 game second after the registration, and 20 real seconds at 0.01 move
    // the game clock by only about 0.2.
    game.RunFor(20);
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(TimeoutTest, RecurringRunsOncePerPeriodAndKeepsItsHandleThroughEveryRearm) {
    int runs = 0;
    auto first = Utils::SetTimeout([&] { ++runs; }, 1.0f, /*reoccuring=*/true);
    EXPECT_TRUE(first.isReoccuring);
    EXPECT_EQ(first.reoccurTime, 1.0f);
    game.RunFor(10.02);
    // Each period re-arms from the frame it ran in, so it may drift by up to a frame.
    EXPECT_GE(runs, 9);
    EXPECT_LE(runs, 10);
    EXPECT_EQ(Utils::PendingTimeouts(), 1u);
    // The handle still holds the deadline of the first period, so a re-armed timeout cannot be
    // looked up by T alone.
    Utils::RemoveTimeout(first);
    EXPECT_EQ(Utils::PendingTimeouts(), 0u);
    const int atRemoval = runs;
    game.RunFor(3);
    EXPECT_EQ(runs, atRemoval) << "the handle from registration still names the re-armed timeout";
}

// A recurring timeout is cancelled wherever in its life the owner lets go of it, and one
// that is cancelled never runs again.
TEST_F(TimeoutTest, ARecurringTimeoutIsCancelledAtAnyPointOfItsLife) {
    struct Case {
        const char* name;
        // Cancels `self` (the recurring 0.2 s timeout); may register helpers.
        std::function<void(Utils::TimeoutCallback& self, int& runs)> arrange;
        int expectedRuns;
    };
    const Case cases[] = {
        {"removed by its own callback on the third run",
         [](Utils::TimeoutCallback& self, int& runs) {
             // self and runs are references to locals of the loop below, so the inner lambda may
             // keep using them after arrange has returned.
             self = Utils::SetTimeout(
                 [&] {
                     // Removing a timeout while it runs must also keep it from being armed for a
                     // fourth run.
                     if (++runs == 3) Utils::RemoveTimeout(self);
                 },
                 0.2f, true);
         },
         3},
        {"removed by a later timeout of the same pass",
         [](Utils::TimeoutCallback& self, int& runs) {
             self = Utils::SetTimeout([&] { ++runs; }, 0.2f, true);
             // The same delay gives this helper the next deadline after self, so it runs right
             // behind self's first run in the same pass.
             Utils::SetTimeout([&] { Utils::RemoveTimeout(self); }, 0.2f);
         },
         1},
        {"executed by a later timeout of the same pass after it ran",
         [](Utils::TimeoutCallback& self, int& runs) {
             self = Utils::SetTimeout([&] { ++runs; }, 0.2f, true);
             Utils::SetTimeout([&] { Utils::ExecuteInstant(self); }, 0.2f);
         },
         2},
        {"executed from outside after two runs",
         [](Utils::TimeoutCallback& self, int& runs) {
             self = Utils::SetTimeout([&] { ++runs; }, 0.2f, true);
             // By 0.5 s self has run at about 0.2 and 0.4; executing it makes the third run and
             // the last.
             Utils::SetTimeout([&] { Utils::ExecuteInstant(self); }, 0.5f);
         },
         3},
    };
    for (const Case& c : cases) {
        // Clears leftovers first, as callbacks of an earlier case would refer to locals that are
        // gone.
        Utils::ResetState();
        Utils::TimeoutCallback self;
        int runs = 0;
        c.arrange(self, runs);
        game.RunFor(2);
        EXPECT_EQ(runs, c.expectedRuns) << c.name;
        EXPECT_EQ(Utils::PendingTimeouts(), 0u) << c.name;
        Utils::RemoveTimeout(self);  // again, long after: nothing to do
        Utils::ExecuteInstant(self);
        EXPECT_EQ(runs, c.expectedRuns) << c.name;
    }
}

TEST_F(TimeoutTest, ZeroDelayRunsInTheSamePassUnlessRegisteredAfterIt) {
    // Before the pass, and from a callback during it: both run in that pass.
    Utils::SetTimeout([this] {
        ran.push_back("before");
        Utils::SetTimeout(Record("from callback"), 0.0f);
    }, 0.0f);
    game.Step();
    EXPECT_EQ(ran, (std::vector<std::string>{"before", "from callback"}));

    // From an update that runs after the timeouts: the next frame.
    auto* late = game.scene().CreateObject("late")->AddComponent<LateRegistrar>();
    game.Step();  // Start
    late->onUpdate = [this] { Utils::SetTimeout(Record("after pass"), 0.0f); };
    game.Step();
    EXPECT_EQ(ran.size(), 2u);
    game.Step();
    EXPECT_EQ(ran.back(), "after pass");
}

TEST_F(TimeoutTest, ZeroPeriodRecurringRunsOncePerFrameInsteadOfHanging) {
    // A zero time scale makes every real-time delay zero as well.
    Time::SetTimeScale(0.0f);
    int frozen = 0;
    // The delay of 1 becomes 1 * 0 = 0, so each re-arm is due at once; the pass has to leave it
    // for the next frame, or it would never end.
    Utils::SetTimeout([&] { ++frozen; }, 1.0f, true);
    game.Step(3);
    EXPECT_EQ(frozen, 3);

    Time::SetTimeScale(1.0f);
    int zero = 0;
    Utils::SetTimeout([&] { ++zero; }, 0.0f, true);
    game.Step(5);
    EXPECT_EQ(zero, 5);
}

TEST_F(TimeoutTest, ExecuteInstantRunsOnceAndDoesNotRearm) {
    int runs = 0;
    auto h = Utils::SetTimeout([&] { ++runs; }, 5.0f, true);
    Utils::ExecuteInstant(h);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Utils::PendingTimeouts(), 0u);
    Utils::ExecuteInstant(h);
    game.RunFor(6);
    EXPECT_EQ(runs, 1);

    // A callback that executes its own handle finds it already gone.
    Utils::TimeoutCallback self;
    // The entry must be gone before its callback is called; otherwise this would call itself
    // without end.
    self = Utils::SetTimeout([&] { ++runs; Utils::ExecuteInstant(self); }, 5.0f);
    Utils::ExecuteInstant(self);
    EXPECT_EQ(runs, 2);
}

TEST_F(TimeoutTest, UnregisteredHandlesAreIgnored) {
    int runs = 0;
    auto h = Utils::SetTimeout([&] { ++runs; }, 1.0f);
    // A record made by hand names nothing, even with the deadline of a registered timeout.
    Utils::TimeoutCallback stranger{h.T, false, 0};
    for (auto handle : {Utils::TimeoutCallback::None(), stranger}) {
        Utils::RemoveTimeout(handle);
        Utils::ExecuteInstant(handle);
    }
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(Utils::PendingTimeouts(), 1u);
    // A handle from a cleared run names nothing in the next one.
    Utils::ResetState();
    auto fresh = Utils::SetTimeout([&] { ++runs; }, 1.0f);
    // No frame ran since h was registered, so h and fresh have the same delay from the same time;
    // an equal deadline must not be enough to match.
    Utils::RemoveTimeout(h);
    EXPECT_EQ(Utils::PendingTimeouts(), 1u);
    Utils::RemoveTimeout(fresh);
    EXPECT_EQ(Utils::PendingTimeouts(), 0u);
}

TEST_F(TimeoutTest, ThrowingCallbackEndsThePassAndTheRestRunNextFrame) {
    test::LogCapture log;
    int throws = 0;
    Utils::SetTimeout(Record("a"), 0.0f);
    // Sits between a and c in the pass, so its exception leaves c waiting; that is the one timeout
    // still counted afterwards.
    Utils::SetTimeout([&] {
        ++throws;
        throw std::runtime_error("boom");
    }, 0.0f, /*reoccuring=*/true);
    Utils::SetTimeout(Record("c"), 0.0f);
    game.Step();
    EXPECT_EQ(ran, std::vector<std::string>{"a"});
    EXPECT_TRUE(log.Contains("boom"));
    EXPECT_EQ(Utils::PendingTimeouts(), 1u) << "the thrower is removed and not re-armed";
    game.Step();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "c"}));
    game.Step(3);
    EXPECT_EQ(throws, 1);
}

TEST_F(TimeoutTest, RecurringTimeoutsThatRanBeforeAThrowStayArmed) {
    test::LogCapture log;
    int ticks = 0;
    // Runs before the thrower in the first pass, so reaching 3 in three frames needs it to be
    // armed again although that pass was cut short.
    Utils::SetTimeout([&] { ++ticks; }, 0.0f, true);
    Utils::SetTimeout([] { throw 42; }, 0.0f);
    game.Step(3);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(log.Contains("unknown exception"));
}

TEST_F(TimeoutTest, BadRegistrationsAreRefusedWithALogLine) {
    test::LogCapture log;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void()> callback;
        float after;
    } cases[] = {
        {"empty callback", nullptr, 1.0f},
        {"NaN delay", [] {}, std::nanf("")},
        {"infinite delay", [] {}, inf},
    };
    // A NaN deadline compares false with every time and an infinite one is never reached, so
    // neither could ever come due.
    for (auto& c : cases) {
        auto h = Utils::SetTimeout(c.callback, c.after);
        EXPECT_TRUE(h == Utils::TimeoutCallback::None()) << c.name;
        EXPECT_EQ(h.T, Utils::TimeoutCallback::None().T) << c.name;
    }
    EXPECT_EQ(Utils::PendingTimeouts(), 0u);
    EXPECT_EQ(log.lines().size(), 3u);
    game.Step();  // nothing to run, nothing to crash on
}

TEST(TimeoutLifetimeTest, AFreshGameStartsWithoutTheTimeoutsOfTheLastOne) {
    // Declared outside the block, so the old callbacks would still have a valid counter if they
    // ran in the second game.
    int oldRuns = 0;
    {
        HeadlessGame first(GameWithUtils());
        first.Step();
        Utils::SetTimeout([&] { ++oldRuns; }, 1.0f, true);
        Utils::SetTimeout([&] { ++oldRuns; }, 30.0f);
    }
    EXPECT_EQ(Utils::PendingTimeouts(), 0u);

    // Registering while the scene is built, before its Utils wakes up, is kept.
    int early = 0;
    HeadlessGame::Options o = GameWithUtils();
    o.boot = [&](Scene& s) {
        Utils::SetTimeout([&] { ++early; }, 0.5f);
        s.CreateObject("Services")->AddComponent<Utils>();
    };
    HeadlessGame second(o);
    // Longer than the 30 s of the old one-shot, which would show in oldRuns if it had survived.
    second.RunFor(40);
    EXPECT_EQ(oldRuns, 0);
    EXPECT_EQ(early, 1);
}

TEST(TimeoutLifetimeTest, QuitRaisesTheShutdownFlagAndTheNextGameLowersIt) {
    {
        HeadlessGame game(GameWithUtils());
        game.Step();
        EXPECT_FALSE(Utils::IsShuttingDown());
        game.Quit();
        EXPECT_TRUE(Utils::IsShuttingDown());
    }
    // The first game is gone by now, and building the next is enough to lower the flag, without a
    // frame.
    HeadlessGame next(GameWithUtils());
    EXPECT_FALSE(Utils::IsShuttingDown());
}

}  // namespace
}  // namespace km
