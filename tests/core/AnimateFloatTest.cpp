/*
 * Checks a number that glides to its target over a set time, on either the game clock or the real
 * clock. Each test sets a target, lets the headless game run for a while and compares the value
 * with the point a straight line would have reached.
 */
#include <gtest/gtest.h>

#include "core/AnimateFloat.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "support/GameGlobals.h"

namespace km {
namespace {

// Frames of 1/16 s add up exactly, so the readings below need no tolerance for the clock.
class AnimateFloatTest : public ::testing::Test {
protected:
    static HeadlessGame::Options Sixteenths() {
        HeadlessGame::Options o;
        o.frameDelta = 1.0 / 16.0;
        return o;
    }
    // Members are built in this order and destroyed in reverse, so the globals are fresh before
    // the game starts and outlive it.
    test::FreshGameGlobals fresh;
    HeadlessGame game{Sixteenths()};
    void Wait(double seconds) { game.RunFor(seconds); }
};

TEST_F(AnimateFloatTest, GlidesLinearlyToTheTargetInTheAnimationLength) {
    for (bool gameTime : {true, false}) {
        SCOPED_TRACE(gameTime ? "game clock" : "real clock");
        AnimateFloat f(0, 0.5f, gameTime);
        f.Set(100);
        EXPECT_FLOAT_EQ(f.Current(), 0);
        Wait(0.25);
        // Passing f itself reads the current value through its conversion to float, the same
        // reading as Current().
        EXPECT_FLOAT_EQ(f, 50);
        EXPECT_FLOAT_EQ(f.Target(), 100);
        Wait(0.25);
        EXPECT_FLOAT_EQ(f, 100);
        EXPECT_FALSE(f.Animating());
        Wait(1);
        EXPECT_FLOAT_EQ(f, 100) << "it stays on the target";

        f.Set(100.005);  // within 0.01 of the target
        EXPECT_FLOAT_EQ(f.Target(), 100);
        EXPECT_FALSE(f.Animating());
        // The difference of 0.005 was ignored above. The override forces it through and starts a
        // new glide.
        f.Set(100.005, /*overrideSame=*/true);
        EXPECT_FLOAT_EQ(f.Target(), 100.005f);
        EXPECT_TRUE(f.Animating());
    }
}

TEST_F(AnimateFloatTest, EachAnimatorFollowsItsOwnClock) {
    AnimateFloat onGame(0, 1.0f, true);
    AnimateFloat onReal(0, 1.0f, false);
    onGame.Set(100);
    onReal.Set(100);
    Time::SetTimeScale(0.5f);
    Wait(0.5);
    // At half speed 0.5 s of real time is 0.25 s of game time, so a quarter of the way on one
    // clock and half on the other.
    EXPECT_FLOAT_EQ(onGame, 25);
    EXPECT_FLOAT_EQ(onReal, 50);
    Time::SetTimeScale(0.0f);
    Wait(0.5);
    EXPECT_FLOAT_EQ(onGame, 25) << "a stopped game clock holds the game-time value";
    EXPECT_FLOAT_EQ(onReal, 100);
}

TEST_F(AnimateFloatTest, ANewTargetRestartsFromWhereTheValueIs) {
    AnimateFloat f(0, 0.5f, true);
    f.Set(100);
    Wait(0.25);
    f.Set(0);  // from 50 back to 0 over a full length
    Wait(0.25);
    EXPECT_FLOAT_EQ(f, 25);
    Wait(0.25);
    EXPECT_FLOAT_EQ(f, 0);

    // Without resetting the length, the new glide only gets what the old one had not used.
    AnimateFloat g(0, 0.5f, true);
    g.Set(100);
    Wait(0.125);  // 25, with 0.375 s to go
    g.Set(0, false, /*resetAnimTime=*/false);  // 0.5 - 0.375 = 0.125 s from 25 to 0
    Wait(0.0625);
    EXPECT_FLOAT_EQ(g, 12.5f);
    Wait(0.0625);
    EXPECT_FLOAT_EQ(g, 0);
}

TEST_F(AnimateFloatTest, SetInstantZeroLengthAndAbsentAnimators) {
    AnimateFloat f(10, 0.5f, true);
    f.Set(100);
    Wait(0.25);
    f.SetInstant(-3);
    EXPECT_FLOAT_EQ(f, -3);
    EXPECT_FLOAT_EQ(f.Target(), -3);
    Wait(1);
    EXPECT_FLOAT_EQ(f, -3);

    // With no length there is no elapsed share to compute, so Set itself must put the value on the
    // target without a frame passing.
    AnimateFloat instant(0, 0, false);
    instant.Set(7);
    EXPECT_FLOAT_EQ(instant, 7) << "a zero length jumps straight to the target";
    instant.Set(7, true);
    EXPECT_FLOAT_EQ(instant, 7);

    // A missing animator reads as 0, so callers need no null check of their own.
    EXPECT_EQ(AnimateFloat::ValueOf(nullptr), 0.0f);
    EXPECT_FLOAT_EQ(AnimateFloat::ValueOf(&f), -3);
}

}  // namespace
}  // namespace km
