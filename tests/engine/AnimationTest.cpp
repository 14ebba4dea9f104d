/*
 * Drives animators built from small JSON documents and checks the state they reach, the pose they
 * write and the faults they report. A fixture fills a fresh content library with one controller
 * and its clips, hangs an animator over an Arm and a Leg, and advances it either in fixed steps
 * directly or through the game's own frames. The library and the controller cache are shared by
 * the whole process, so they are set before a test and cleared after it. The tests at the end need
 * no game: they compare key sampling and rotation maths with a plain reference.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/Content.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/animation/AnimationBindings.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/render/SpriteRenderer.h"
#include "support/TempDir.h"

namespace km {
namespace {

using nlohmann::json;

// A body-like controller: idle and walk by speed, two attack variants, a hit and a death.
json BodyController() {
    // The two attack states share a clip and have exit-time transitions to themselves and to each
    // other, so a held attack starts a new swing at the end of the last and can change variant
    // only there. The "*" transitions apply from whatever state is current. Hit also demands
    // !Dead, which is what keeps a later hit from pulling the animator out of Death. Death has no
    // clip and no way out. Tests edit or rely on entries by position and name, so reordering the
    // transitions changes them.
    return json::parse(R"({
      "parameters": { "Speed": "float", "AnimType": "int", "IsAttacking": "bool", "Hit": "trigger",
                      "Dead": "bool", "AttackSpeed": { "type": "float", "default": 1 } },
      "entry": "Idle",
      "states": [
        { "name": "Idle", "clip": "clips/idle" },
        { "name": "Walk", "clip": "clips/walk", "speedParameter": "Speed" },
        { "name": "Attack0", "tag": "attack", "clip": "clips/swing", "loop": false, "speedParameter": "AttackSpeed" },
        { "name": "Attack1", "tag": "attack", "clip": "clips/swing", "loop": false, "speedParameter": "AttackSpeed" },
        { "name": "Hit", "clip": "clips/hit", "loop": false },
        { "name": "Death", "loop": false }
      ],
      "transitions": [
        { "from": "Idle", "to": "Walk", "conditions": ["Speed > 0.1"], "duration": 0 },
        { "from": "Idle", "to": "Walk", "conditions": ["Speed < -0.1"], "duration": 0 },
        { "from": "Walk", "to": "Idle", "conditions": ["Speed < 0.1", "Speed > -0.1"], "duration": 0 },
        { "from": ["Idle", "Walk"], "to": "Attack0", "conditions": ["IsAttacking", "AnimType == 0"], "duration": 0 },
        { "from": ["Idle", "Walk"], "to": "Attack1", "conditions": ["IsAttacking", "AnimType == 1"], "duration": 0 },
        { "from": ["Attack0", "Attack1"], "to": "Idle", "conditions": ["!IsAttacking"], "duration": 0 },
        { "from": ["Attack0", "Attack1"], "to": "Attack0", "exitTime": 1, "conditions": ["AnimType == 0"], "duration": 0 },
        { "from": ["Attack0", "Attack1"], "to": "Attack1", "exitTime": 1, "conditions": ["AnimType == 1"], "duration": 0 },
        { "from": "*", "to": "Death", "conditions": ["Dead"], "duration": 0 },
        { "from": "*", "to": "Hit", "conditions": ["Hit", "!Dead"], "duration": 0 },
        { "from": "Hit", "to": "Idle", "exitTime": 1, "duration": 0 }
      ] })");
}

// The nlohmann library reads a braced list as an object when its elements are all pairs that start
// with a string, and as an array otherwise. So {"path", "Arm"} becomes a member, while a key such
// as {0, 40} starts with a number and stays a [time, value] array.
json Clip(float length, json curves) { return {{"length", length}, {"curves", std::move(curves)}}; }

// The game is a member and so exists before SetUp runs; content has to be in the library only by
// the time a test sets a controller.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        library = std::make_shared<ContentLibrary>();
        library->AddDocument("body", BodyController());
        // One key holds the arm at 0 degrees throughout. The clip is one second long, so in Idle
        // normalised time equals seconds played.
        library->AddDocument("clips/idle", Clip(1.0f, {{{"path", "Arm"}, {"property", "rotation"}, {"keys", {{0, 0}}}}}));
        // No other clip of the fixture moves Leg, which lets a test see what happens to a property
        // once the state animating it is left.
        library->AddDocument("clips/walk",
                             Clip(0.8f, {{{"path", "Arm"}, {"property", "rotation"}, {"keys", {{0, 40}}}},
                                         {{"path", "Leg"}, {"property", "position"}, {"keys", {{0, {0.5, 0}}}}}}));
        // The arm goes from 0 to -90 degrees in 0.25 s and back by 0.5 s, so the angle tells how
        // far the swing has come: 0.2 s gives -90 * 0.2 / 0.25 = -72.
        library->AddDocument("clips/swing", Clip(0.5f, {{{"path", "Arm"}, {"property", "rotation"},
                                                         {"keys", {{0, 0}, {0.25, -90}, {0.5, 0}}}}}));
        // Without curves the hit moves nothing; its 0.3 s length matters because the way back to
        // Idle waits for exit time 1.
        library->AddDocument("clips/hit", Clip(0.3f, json::array()));
        ContentLibrary::Set(library);
        // Controllers are cached across animators, so without this a test could get one that was
        // loaded from an earlier test's library.
        AnimatorController::ClearCache();
    }
    // Takes the library out of the global slot, so that the next test in the process does not
    // start with this one's documents.
    void TearDown() override {
        ContentLibrary::Set(nullptr);
        AnimatorController::ClearCache();
    }

    // Makes one game frame as long as one fixed step, so game.Step(50) and a one-second Run cover
    // the same animation time.
    static HeadlessGame::Options Frames() {
        HeadlessGame::Options o;
        o.frameDelta = Time::kFixedDeltaTime;
        return o;
    }
    HeadlessGame game{Frames()};
    std::shared_ptr<ContentLibrary> library;

    // The children's names must match the paths in the clips. Leg is given an offset that no clip
    // uses, and it gets it before the controller is set, so a return to the rest value cannot be
    // mistaken for zero or for a clip's value.
    Animator* MakeAnimator(const std::string& controller = "body") {
        GameObject* root = game.scene().CreateObject("Renderer");
        game.scene().CreateObject("Arm", root);
        game.scene().CreateObject("Leg", root)->transform().SetLocalPosition({0.1f, -0.2f, 0});
        auto* a = root->AddComponent<Animator>();
        a->SetController(controller);
        return a;
    }
    // Euler angles come back between 0 and 360, so a swing to -72 reads as 288; taking off 360
    // gives the signed angle the clips are written in.
    static float ArmAngle(Animator* a) {
        float z = a->transform().Find("Arm")->localRotation().EulerAngles().z;
        return z > 180 ? z - 360 : z;
    }
    // Runs `seconds` in fixed steps straight on the animator.
    static void Run(Animator* a, float seconds) {
        // The small slack absorbs rounding in the summed time: 0.1 s must be five steps of 0.02,
        // and a sum that lands just under 0.1 would otherwise add a sixth. Zero seconds runs no
        // step at all.
        for (float t = 0; t < seconds - 1e-5f; t += Time::kFixedDeltaTime) a->Advance(Time::kFixedDeltaTime);
    }
};

// One parameter change and the time to run after it. The value is a float for all kinds: it is
// cast for Int, compared with zero for Bool and ignored for Trigger.
struct Change {
    enum Kind { Float, Int, Bool, Trigger } kind;
    const char* name;
    float value;
    // With 0 the next change arrives before the animator advances, so both are seen by the same
    // step, as in the case that sets AnimType and then IsAttacking.
    float thenRun;  // seconds
};
// The changes are applied in order to a new animator, and only the state after the last one is
// checked.
struct TableCase {
    const char* name;
    std::vector<Change> changes;
    const char* expected;
};

// The step that fires a transition leaves the new state at time 0. After 0.1 s of attacking the
// swing is therefore at 0.08 s; a further 0.2 s brings it to 0.28, short of its 0.5 s end, so
// Attack0 stays. A further 0.45 s runs 23 steps and passes the end, so Attack1 follows. In the
// same way 0.5 s after a hit is enough to enter it, play its 0.3 s and return to Idle.
TEST_F(AnimationTest, ParameterChangesLeadToTheirStates) {
    const TableCase cases[] = {
        {"starts in the entry state", {}, "Idle"},
        {"moving walks", {{Change::Float, "Speed", 2, 0.1f}}, "Walk"},
        {"backing away walks too", {{Change::Float, "Speed", -2, 0.1f}}, "Walk"},
        {"stopping idles", {{Change::Float, "Speed", 2, 0.1f}, {Change::Float, "Speed", 0, 0.1f}}, "Idle"},
        {"attack variant by type", {{Change::Int, "AnimType", 1, 0}, {Change::Bool, "IsAttacking", 1, 0.1f}}, "Attack1"},
        {"attack from a walk", {{Change::Float, "Speed", 3, 0.1f}, {Change::Bool, "IsAttacking", 1, 0.1f}}, "Attack0"},
        {"attack ends when told", {{Change::Bool, "IsAttacking", 1, 0.1f}, {Change::Bool, "IsAttacking", 0, 0.1f}},
         "Idle"},
        {"a new variant waits for the swing to end",
         {{Change::Bool, "IsAttacking", 1, 0.1f}, {Change::Int, "AnimType", 1, 0.2f}},
         "Attack0"},
        {"...and follows it",
         {{Change::Bool, "IsAttacking", 1, 0.1f}, {Change::Int, "AnimType", 1, 0.45f}},
         "Attack1"},
        {"a hit interrupts anything", {{Change::Float, "Speed", 2, 0.1f}, {Change::Trigger, "Hit", 1, 0.1f}}, "Hit"},
        {"the hit plays out once", {{Change::Trigger, "Hit", 1, 0.5f}}, "Idle"},
        {"death beats everything and stays",
         {{Change::Bool, "IsAttacking", 1, 0.1f}, {Change::Bool, "Dead", 1, 0.1f}, {Change::Trigger, "Hit", 1, 0.5f}},
         "Death"},
        {"an unknown parameter changes nothing", {{Change::Float, "Velocity", 5, 0.1f}}, "Idle"},
        {"a type mismatch changes nothing", {{Change::Bool, "Speed", 1, 0.1f}}, "Idle"},
    };
    // Starts before the loop because the last two cases must both leave the state alone and say
    // why in the log.
    test::LogCapture log;
    for (const TableCase& c : cases) {
        // A new animator starts in the entry state with default parameters, so no case inherits
        // values or a pending trigger from the one before.
        Animator* a = MakeAnimator();
        for (const Change& ch : c.changes) {
            switch (ch.kind) {
                case Change::Float: a->SetFloat(ch.name, ch.value); break;
                case Change::Int: a->SetInteger(ch.name, static_cast<int>(ch.value)); break;
                case Change::Bool: a->SetBool(ch.name, ch.value != 0); break;
                case Change::Trigger: a->SetTrigger(ch.name); break;
            }
            Run(a, ch.thenRun);
        }
        EXPECT_EQ(a->GetCurrentStateInfo().name, c.expected) << c.name;
        // Removed at once, so that animators of finished cases do not pile up in the scene.
        game.scene().DestroyImmediate(a->gameObject());
    }
    EXPECT_TRUE(log.Contains("has no parameter 'Velocity'"));
    EXPECT_TRUE(log.Contains("another type named 'Speed'"));
}

// Dead stays true, so the any-state transition to Death has its condition met on each step,
// including those spent in Death itself.
TEST_F(AnimationTest, DeathIsNotReenteredWhileTheFlagStaysSet) {
    Animator* a = MakeAnimator();
    a->SetBool("Dead", true);
    Run(a, 0.1f);
    ASSERT_EQ(a->GetCurrentStateInfo().name, "Death");
    Run(a, 0.5f);
    EXPECT_EQ(a->GetCurrentStateInfo().name, "Death");
    // Entering takes one of the 30 steps, leaving 0.58 s, which is within the tolerance of 0.6. If
    // Death were entered again on each step, the time would stay near 0.
    EXPECT_NEAR(a->GetCurrentStateInfo().normalizedTime, 0.6f, 0.03f) << "restarted by an any-state transition";
}

TEST_F(AnimationTest, AttackTagAndNormalisedTimeFollowTheSwing) {
    Animator* a = MakeAnimator();
    a->SetFloat("AttackSpeed", 2);  // a 0.5 s swing plays in 0.25 s
    Run(a, 0.1f);
    EXPECT_FALSE(a->GetCurrentStateInfo().IsTag("attack"));
    a->SetBool("IsAttacking", true);
    // A single step rather than a Run, because the next checks need the moment of entry, before
    // any of the swing has played.
    a->Advance(0.02f);  // the transition fires; the swing starts at 0
    auto info = a->GetCurrentStateInfo();
    ASSERT_TRUE(info.IsTag("attack")) << info.name;
    EXPECT_FLOAT_EQ(info.normalizedTime, 0);
    EXPECT_FLOAT_EQ(info.length, 0.5f);
    EXPECT_FLOAT_EQ(info.speedMultiplier, 2);

    Run(a, 0.1f);
    info = a->GetCurrentStateInfo();
    // 0.1 s at double speed is 0.2 s of clip, and 0.2 / 0.5 = 0.4. The multiplier is already
    // contained in normalised time.
    EXPECT_NEAR(info.normalizedTime, 0.4f, 1e-4f);
    // What a weapon measures: seconds into the clip, times the multiplier.
    float clipSeconds = (info.normalizedTime - std::floor(info.normalizedTime)) * info.length;
    EXPECT_NEAR(clipSeconds, 0.2f, 1e-4f);
    EXPECT_NEAR(ArmAngle(a), -72, 0.5f) << "the pose is the clip at 0.2 s";

    // At the end of the swing the next one starts from 0 while the attack goes on.
    Run(a, 0.16f);
    // Eight steps of 0.04 s of clip take the swing from 0.2 past its 0.5 s end. Had it not started
    // over, the time would read about 1.04, because a state that does not loop goes on counting.
    info = a->GetCurrentStateInfo();
    EXPECT_TRUE(info.IsTag("attack"));
    EXPECT_LT(info.normalizedTime, 0.3f);

    a->SetBool("IsAttacking", false);
    // One step is enough: the way back to Idle has no exit time, so it cuts the swing short.
    a->Advance(0.02f);
    EXPECT_FALSE(a->GetCurrentStateInfo().IsTag("attack"));
    EXPECT_EQ(a->GetCurrentStateInfo().name, "Idle");
}

TEST_F(AnimationTest, CrossFadesBlendPosesAndKeepTheLeftStateCurrent) {
    json controller = BodyController();
    // Entry 0 is the transition from Idle to Walk for Speed > 0.1. Only this one fades; the way
    // back from Walk still has duration 0.
    controller["transitions"][0]["duration"] = 0.2;
    library->AddDocument("fading", controller);
    Animator* a = MakeAnimator("fading");
    Transform* leg = a->transform().Find("Leg");
    a->SetFloat("Speed", 1);
    Run(a, 0.12f);  // one step starts the fade, five more make it halfway
    ASSERT_TRUE(a->IsInTransition());
    // Until the fade is complete the state being left counts as current, and the one coming in is
    // reported as next.
    EXPECT_EQ(a->GetCurrentStateInfo().name, "Idle");
    EXPECT_EQ(a->GetNextStateInfo().name, "Walk");
    // Halfway between Idle's 0 degrees and Walk's 40.
    EXPECT_NEAR(ArmAngle(a), 20, 0.5f);
    EXPECT_NEAR(leg->localPosition().x, 0.3f, 0.01f) << "from its rest 0.1 halfway to the walk's 0.5";
    // Five more steps complete the 0.2 s fade and the sixth is spare, so from here the pose is
    // Walk's alone.
    Run(a, 0.12f);
    EXPECT_FALSE(a->IsInTransition());
    EXPECT_EQ(a->GetCurrentStateInfo().name, "Walk");
    EXPECT_NEAR(ArmAngle(a), 40, 0.01f);

    // Back in idle, a property only the walk animates returns to its rest value.
    a->SetFloat("Speed", 0);
    Run(a, 0.1f);
    // Compared exactly, not nearly: the stored rest value has to be put back, not approached.
    EXPECT_EQ(leg->localPosition(), (Vector3{0.1f, -0.2f, 0}));
}

TEST_F(AnimationTest, WalkPlaysAtTheSpeedItIsGivenAndBackwardsWhenBacking) {
    Animator* a = MakeAnimator();
    a->SetFloat("Speed", 2);
    // Spends the step that fires the transition, so that the following run counts from the start
    // of the walk.
    a->Advance(0.02f);
    Run(a, 0.2f);
    // 0.2 s at speed 2 is 0.4 s of a 0.8 s clip, which is 0.5.
    EXPECT_NEAR(a->GetCurrentStateInfo().normalizedTime, 0.2f * 2 / 0.8f, 1e-4f);
    a->SetFloat("Speed", -2);
    Run(a, 0.4f);
    // 0.4 s at speed -2 is one whole clip backwards. Normalised time goes below zero to -0.5 and
    // does not wrap. The walk is not left on the way, since going idle needs a speed between -0.1
    // and 0.1.
    EXPECT_NEAR(a->GetCurrentStateInfo().normalizedTime, 0.5f - 1.0f, 1e-4f);
}

// Speed 0 must stop transitions as well as playback, while parameters set in the meantime are kept
// for later.
TEST_F(AnimationTest, FrozenControllersStandStillUntilThawed) {
    Animator* a = MakeAnimator();
    a->SetBool("IsAttacking", true);
    Run(a, 0.1f);
    Transform* arm = a->transform().Find("Arm");
    a->SetSpeed(0);
    auto before = a->GetCurrentStateInfo();
    // The version shows whether the transform was written to, which comparing poses could not:
    // writing the same rotation again would look unchanged.
    uint64_t version = arm->Version();
    a->SetBool("IsAttacking", false);
    a->SetTrigger("Hit");
    game.Step(50);  // through Update, a whole second
    // Advancing directly as well shows that the freeze holds in Advance too, not just on the way
    // through the game's update.
    Run(a, 1.0f);
    auto after = a->GetCurrentStateInfo();
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.normalizedTime, before.normalizedTime);
    EXPECT_EQ(arm->Version(), version) << "a frozen pose is not even rewritten";

    a->SetSpeed(1);
    // Two ways are open at this step, from the attack to Idle and from any state to Hit; the hit
    // must be where it ends.
    a->Advance(0.02f);
    EXPECT_EQ(a->GetCurrentStateInfo().name, "Hit") << "the trigger set while frozen still counts";
}

// Both animators sit in the one-second Idle. Fifty frames are one real second, so the panel
// reaches 1.0, while the battle at a scale of 0.01 gets to 0.01.
TEST_F(AnimationTest, UnscaledAnimatorsRunThroughAPausedBattle) {
    Animator* battle = MakeAnimator();
    Animator* panel = MakeAnimator();
    panel->SetUpdateMode(Animator::UpdateMode::UnscaledTime);
    Time::SetTimeScale(0.01f);
    game.Step(50);
    // The time scale is global, so it is put back before the checks.
    Time::SetTimeScale(1);
    EXPECT_NEAR(panel->GetCurrentStateInfo().normalizedTime, 1.0f, 1e-3f);
    EXPECT_NEAR(battle->GetCurrentStateInfo().normalizedTime, 0.01f, 1e-3f);
}

TEST_F(AnimationTest, ClipsDrivePositionRotationScaleSpriteColourAndActiveFlag) {
    // This controller names no entry state, and its only state plays all the same.
    library->AddDocument("one", json::parse(R"({
      "states": [ { "name": "Only", "clip": "clips/all", "loop": false } ] })"));
    library->AddDocument("clips/all", json::parse(R"({ "length": 1, "curves": [
      { "path": "Arm", "property": "position", "keys": [[0, [0, 0]], [1, [1, 2]]] },
      { "path": "Arm", "property": "rotation", "interpolation": "step", "keys": [[0, 0], [0.5, 90]] },
      { "path": "Arm", "property": "scale", "keys": [[0, [1, 1]], [1, [3, 1]]] },
      { "path": "Arm/Hand", "property": "sprite", "keys": [[0, "rigs/a"], [0.5, "rigs/b"]] },
      { "path": "Arm/Hand", "property": "color", "keys": [[0, [1, 1, 1]], [1, [0, 0, 1, 0.5]]] },
      { "path": "Leg", "property": "active", "keys": [[0, true], [0.5, false]] } ] })"));
    // Built by hand because the clip also drives a sprite one level down, reached by the path
    // Arm/Hand.
    GameObject* root = game.scene().CreateObject("Renderer");
    GameObject* arm = game.scene().CreateObject("Arm", root);
    auto* hand = game.scene().CreateObject("Hand", arm)->AddComponent<SpriteRenderer>();
    GameObject* leg = game.scene().CreateObject("Leg", root);
    auto* a = root->AddComponent<Animator>();
    a->SetController("one");

    // With no transition to fire, the whole 0.25 s goes into the clip. Linear keys are a quarter
    // of the way: scale x is 1 + 0.25 * 2 = 1.5 and red is 1 - 0.25 = 0.75. The step rotation, the
    // sprite and the active flag keep their first key until 0.5.
    a->Advance(0.25f);
    EXPECT_NEAR(arm->transform().localPosition().x, 0.25f, 1e-4f);
    EXPECT_NEAR(arm->transform().localPosition().y, 0.5f, 1e-4f);
    EXPECT_NEAR(arm->transform().localRotation().EulerAngles().z, 0, 1e-3f) << "step keys hold";
    EXPECT_NEAR(arm->transform().localScale().x, 1.5f, 1e-4f);
    EXPECT_EQ(hand->sprite(), "rigs/a");
    EXPECT_NEAR(hand->color().r, 0.75f, 1e-4f);
    EXPECT_TRUE(leg->activeSelf());

    a->Advance(0.5f);
    EXPECT_NEAR(arm->transform().localRotation().EulerAngles().z, 90, 1e-3f);
    EXPECT_EQ(hand->sprite(), "rigs/b");
    // The first colour key has three numbers and counts as opaque, so at 0.75 s alpha is 1 - 0.75
    // * 0.5 = 0.625.
    EXPECT_NEAR(hand->color().a, 0.625f, 1e-4f);
    EXPECT_FALSE(leg->activeSelf());

    a->Advance(5);  // a clip that does not loop holds its last frame
    EXPECT_NEAR(arm->transform().localPosition().x, 1.0f, 1e-4f);
    // The pose stops at the clip's end but the time does not: 0.25 + 0.5 + 5 = 5.75 for a clip of
    // one second.
    EXPECT_NEAR(a->GetCurrentStateInfo().normalizedTime, 5.75f, 1e-4f);
}

TEST_F(AnimationTest, FaultyDocumentsAreReportedWithFileAndPathAndLeaveTheAnimatorInert) {
    library->AddDocument("broken", json::parse(R"({
      "parameters": { "Speed": "float", "Go": "trigger", "Odd": "vector" },
      "states": [ { "name": "A", "clip": "clips/missing" }, { "name": "B", "clip": "clips/bad", "speedParameter": "Go" } ],
      "transitions": [
        { "from": "A", "to": "C", "conditions": ["Go"] },
        { "from": "A", "to": "B", "conditions": ["Speed >> 1"] },
        { "from": "A", "to": "B", "conditions": ["Speed"] },
        { "from": "B", "to": "A" } ] })"));
    library->AddDocument("clips/bad", json::parse(R"({ "length": 1, "curves": [
      { "path": "Arm", "property": "rotation", "keys": [[0.5, 0], [0.2, 10]] },
      { "path": "Arm", "property": "wobble", "keys": [[0, 1]] },
      { "path": "Arm", "property": "active", "keys": [[0, 1]] } ] })"));
    std::vector<std::string> errors;
    // One fault is enough for no controller, yet loading goes on to the end so that a single run
    // lists them all.
    EXPECT_EQ(AnimatorController::Load(*library, "broken", errors), nullptr);
    // The order is part of the check. Faults inside a clip appear where the state using it is
    // read, hence clips/bad between the entries for states[0] and states[1].speedParameter.
    const std::vector<std::string> expected = {
        "broken.json: parameters.Odd: type must be float, int, bool or trigger",
        "broken.json: states[0].clip: no clip 'clips/missing'",
        "clips/bad.json: curves[0].keys[1]: keys must be in time order",
        "clips/bad.json: curves[1].property: unknown property 'wobble'",
        "clips/bad.json: curves[2].keys[0]: 'active' takes true or false",
        "broken.json: states[1].speedParameter: no float or int parameter 'Go'",
        "broken.json: transitions[0].to: no state 'C'",
        "broken.json: transitions[1].conditions[0]: '> 1' is not a number",
        "broken.json: transitions[2].conditions[0]: 'Speed' is a number: compare it, as in \"Speed > 0\"",
        "broken.json: transitions[3]: a transition needs conditions or an exit time",
    };
    EXPECT_EQ(errors, expected);

    // Capturing starts after the direct load above, so the count below covers what the animator
    // reports by itself.
    test::LogCapture log;
    GameObject* g = game.scene().CreateObject("Renderer");
    auto* a = g->AddComponent<Animator>();
    a->SetController("broken");
    a->SetController("broken");  // faults are logged once, not per animator
    game.Step(5);
    EXPECT_EQ(a->controller(), nullptr);
    // Asking for the state must also work with no controller, and then gives one without the tag.
    EXPECT_FALSE(a->GetCurrentStateInfo().IsTag("attack"));
    size_t faults = 0;
    // Adds one for each log line that names a document. Logging the faults again for the second
    // SetController would double the count from 10 to 20.
    for (auto& l : log.lines()) faults += l.find(".json: ") != std::string::npos;
    EXPECT_EQ(faults, expected.size());
}

TEST_F(AnimationTest, DerivedControllersSwapClipsAndKeepTheStateMachine) {
    library->AddDocument("clips/thrust",
                         Clip(0.4f, {{{"path", "Arm"}, {"property", "rotation"}, {"keys", {{0, 30}}}}}));
    library->AddDocument("spear", {{"base", "body"}, {"clips", {{"clips/swing", "clips/thrust"}}}});
    // Swaps no clip itself, so the thrust can reach it only through two levels of base.
    library->AddDocument("elite", {{"base", "spear"}});
    Animator* a = MakeAnimator("elite");
    a->SetBool("IsAttacking", true);
    // The first step fires the transition to the attack and the second plays it. The thrust holds
    // the arm at 30 degrees, an angle found in no clip of the base controller.
    a->Advance(0.02f);
    a->Advance(0.02f);
    EXPECT_EQ(a->GetCurrentStateInfo().name, "Attack0");
    EXPECT_FLOAT_EQ(a->GetCurrentStateInfo().length, 0.4f);
    EXPECT_NEAR(ArmAngle(a), 30, 0.01f);

    // A controller that is its own base would be followed without end; loading has to give up with
    // an error.
    library->AddDocument("loop", {{"base", "loop"}});
    std::vector<std::string> errors;
    EXPECT_EQ(AnimatorController::Load(*library, "loop", errors), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("too deep"), std::string::npos) << errors[0];
}

// A remembered key span must give what a fresh search gives, whatever span it was left at:
// forwards, backwards, on keys, between two keys at one time, and past either end.
TEST(AnimationClipSampling, ARememberedSpanSamplesLikeAFreshSearch) {
    std::vector<std::string> errors;
    // Two keys at 0.5 make the value jump from (1, 2) to (-3, 4), so a span one off gives a
    // clearly different result. One key overrides the curve's easing, so the span chosen also
    // decides the interpolation.
    auto clip = AnimationClip::Parse(json::parse(R"({ "length": 1, "curves": [
        { "property": "position", "interpolation": "easeInOut",
          "keys": [[0, [0, 0]], [0.25, [1, 2]], [0.5, [1, 2]], [0.5, [-3, 4]], [0.75, [2, 0], "linear"], [1, [5, 5]]] },
        { "property": "active", "keys": [[0, true], [0.4, false], [0.9, true]] } ] })"),
                                     "clip", errors);
    ASSERT_TRUE(clip) << (errors.empty() ? "" : errors[0]);
    std::vector<float> times;
    // Runs from -0.05 to 1.05 in steps of 0.025, which lands on the key times and goes past both
    // ends.
    for (int k = -2; k <= 42; ++k) times.push_back(static_cast<float>(k) / 40.0f);
    // Lies just beside the doubled key on either side. Coming after 1.05, these times also make
    // the sweep jump instead of moving by even steps.
    for (float t : {0.25f, 0.5f, 0.75f, 0.4999999f, 0.5000001f}) times.push_back(t);
    std::vector<float> backwards(times.rbegin(), times.rend());
    // The position curve has six keys and the active curve three, so starts such as 6 and 99 lie
    // beyond the last key, as a span left over from a longer curve would.
    for (const auto& curve : clip->curves())
        for (uint32_t start : {0u, 1u, 3u, 4u, 5u, 6u, 99u})
            for (const auto* sweep : {&times, &backwards}) {
                // Set once per sweep and then carried from sample to sample, so each look-up
                // begins where the previous one ended.
                uint32_t cursor = start;
                for (float t : *sweep) {
                    AnimValue fresh = AnimationClip::Sample(curve, t);
                    AnimValue kept = AnimationClip::Sample(curve, t, cursor);
                    // Compares raw bytes, so that even a zero with the other sign counts as a
                    // difference.
                    EXPECT_EQ(std::memcmp(fresh.f, kept.f, sizeof fresh.f), 0) << curve.property << " at " << t;
                    EXPECT_EQ(fresh.text, kept.text);
                }
            }
}

// A clip time gone bad (a speed of infinity times zero) must not read past the keys.
TEST(AnimationClipSampling, TimesBeyondTheKeysStandAtAnEnd) {
    std::vector<std::string> errors;
    auto clip = AnimationClip::Parse(json::parse(R"({ "length": 1, "curves": [
        { "property": "position", "keys": [[0, [1, 2]], [0.5, [3, 4]], [1, [5, 6]]] } ] })"),
                                     "clip", errors);
    ASSERT_TRUE(clip) << (errors.empty() ? "" : errors[0]);
    const auto& curve = clip->curves().front();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float t;
        float x;
    };
    // NaN compares false with everything, so it has to be given a side: it stands at the first
    // key, whose x is 1, like the times before the start. Times past the end give the last key's
    // x, 5.
    for (Case c : {Case{std::numeric_limits<float>::quiet_NaN(), 1}, Case{-inf, 1}, Case{-1, 1},
                   Case{inf, 5}, Case{2, 5}}) {
        // Starts at the middle key anew for each time, so neither end is reached just because the
        // span was already there.
        uint32_t cursor = 1;
        EXPECT_EQ(AnimationClip::Sample(curve, c.t).f[0], c.x) << c.t;
        EXPECT_EQ(AnimationClip::Sample(curve, c.t, cursor).f[0], c.x) << c.t;
    }
}

// The pose's rotation must match Quaternion::Euler bit for bit (signed zeros too): battles
// replay from their seed and one flipped bit could steer a later decision.
TEST(AnimationRotation, MatchesEulerToTheBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Most cases turn about z alone, the way clips rotate. The others cover signed zeros, a value
    // too small for a normal float, a turn of more than 360 degrees, NaN, infinity and turns about
    // x or y.
    const Vector3 cases[] = {{0, 0, 0},        {0, 0, -0.0f},       {-0.0f, -0.0f, 25},  {0, 0, -25},
                             {0, 0, 1e-30f},   {0, 0, -1e-42f},     {10, -20, 30},       {0, 90, 0},
                             {-0.0f, 0, 180},  {0, 0, 720.5f},      {0, 0, nan},         {nan, 0, 5},
                             {0, 0, std::numeric_limits<float>::infinity()}};
    // Float comparison would not do here: it takes 0 and -0 as equal and NaN as different from
    // itself. Comparing the bit patterns gets both right.
    auto bits = [](const Quaternion& q) {
        return std::vector<uint32_t>{std::bit_cast<uint32_t>(q.x), std::bit_cast<uint32_t>(q.y),
                                     std::bit_cast<uint32_t>(q.z), std::bit_cast<uint32_t>(q.w)};
    };
    for (const Vector3& e : cases)
        EXPECT_EQ(bits(AnimationBindings::RotationOf(e)), bits(Quaternion::Euler(e)))
            << e.x << ", " << e.y << ", " << e.z;
}

}  // namespace
}  // namespace km
