/*
 * Loads real rig and animation content from the source tree and checks five rigs against one
 * contract: the parts, the art and the animation states that follow from animator parameters. The
 * content is loaded once for the suite, and its errors are kept until each test's setup reports
 * them. Setup then installs the shared library as the current one, which must happen before a test
 * builds its character. The tests set animator parameters, step a headless game a known number of
 * frames and read back the state or the pose.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Content.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/render/SpriteRenderer.h"
#include "support/TempDir.h"

namespace km {
namespace {

// "c" + std::to_string(i) at -O2 trips a false -Wrestrict in GCC 12's string headers.
std::string Numbered(const char* prefix, long n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

namespace fs = std::filesystem;
const fs::path kContent = KETTLEMARK_SOURCE_DIR "/content";
constexpr float kLeg = 0.37f;  // hip to sole, the same in every rig

struct RigCase {
    const char* id;
    std::vector<const char*> armour;  // parts the game shows and hides
};

// Test names may hold only letters, digits and underscores, so "rigs/knight" is cut to "knight";
// the slash would be refused.
std::string ToName(const ::testing::TestParamInfo<RigCase>& info) {
    return fs::path(info.param.id).filename().string();
}

// The rig and animation content alone, loaded the way the game loads its content folder.
class RigTest : public ::testing::TestWithParam<RigCase> {
protected:
    // Runs once for all rigs. The controllers are validated only after the folder has loaded,
    // since they are looked up in the library.
    static void SetUpTestSuite() {
        test::TempDir dir;
        fs::create_directories(dir.path() / "templates");
        fs::copy(kContent / "animation", dir.path() / "animation", fs::copy_options::recursive);
        fs::copy(kContent / "templates" / "rigs", dir.path() / "templates" / "rigs", fs::copy_options::recursive);
        library = std::make_shared<ContentLibrary>();
        // The list is static, so a repeated run in the same process would otherwise start with the
        // errors of the run before.
        loadErrors.clear();
        if (library->LoadFolder(dir.path(), loadErrors)) AnimatorController::ValidateContent(*library, loadErrors);
    }
    static void TearDownTestSuite() { library.reset(); }
    void SetUp() override {
        // A fatal failure here skips the test body. The message is evaluated only on failure, so
        // an empty list is never indexed.
        ASSERT_TRUE(loadErrors.empty()) << loadErrors[0];
        ContentLibrary::Set(library);
        // Cleared once the library is in place, and again on teardown, so that no controller
        // cached under another library is reused.
        AnimatorController::ClearCache();
    }
    void TearDown() override {
        ContentLibrary::Set(nullptr);
        AnimatorController::ClearCache();
    }

    static inline std::shared_ptr<ContentLibrary> library;
    static inline std::vector<std::string> loadErrors;

    // Every Step advances by one fixed time step, so the frame counts in the tests stand for the
    // same stretch of animation on any machine.
    static HeadlessGame::Options Frames() {
        HeadlessGame::Options o;
        o.frameDelta = Time::kFixedDeltaTime;
        return o;
    }
    // Built with the fixture, before SetUp installs the library, so content can be instantiated
    // only from SetUp onwards.
    HeadlessGame game{Frames()};

    // A character root with the rig as its Renderer child, as combatant templates nest it.
    GameObject* Character() {
        GameObject* root = game.scene().CreateObject("Character");
        GameObject* rig = ContentLibrary::Get().Instantiate(game.scene(), GetParam().id, {}, {}, root);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_NE(rig, nullptr);
        return root;
    }
    // World height of the sole, found by carrying a point kLeg below the hip through the leg's
    // whole transform chain. A leg swung 30 degrees reaches only 0.37 * cos 30 = 0.32 below its
    // hip, so the body has to dip for the foot to stay down.
    static float Sole(GameObject* root, const char* leg) {
        Transform* t = root->transform().Find(std::string("Renderer/Torso/") + leg);
        return t->TransformPoint({0, -kLeg, 0}).y;
    }
};

TEST_P(RigTest, HasTheSharedPartsWithArtAndAWorkingController) {
    GameObject* root = Character();
    Transform* renderer = root->transform().Find("Renderer");
    ASSERT_NE(renderer, nullptr);
    auto* animator = renderer->gameObject()->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(animator->controller(), nullptr) << animator->controllerId();
    for (const char* p : {"Torso", "Torso/Head", "Torso/ArmL/HandL", "Torso/ArmR/HandR/WeaponHold", "Torso/LegL",
                          "Torso/LegR"})
        EXPECT_NE(renderer->Find(p), nullptr) << p;
    for (const char* p : GetParam().armour) EXPECT_NE(renderer->Find(p), nullptr) << p;

    std::vector<SpriteRenderer*> sprites;
    root->GetComponentsInChildren(sprites, true);
    EXPECT_GE(sprites.size(), 9u);
    for (auto* s : sprites) {
        // Sprite ids carry neither folder nor extension. The art is looked up in the source tree
        // because it is not copied to the temporary folder.
        EXPECT_TRUE(fs::exists(kContent / "art" / (s->sprite() + ".svg"))) << s->sprite();
        // rfind with position 0 can match only at the start, so this tests for the prefix.
        EXPECT_EQ(s->sprite().rfind("rigs/", 0), 0u) << s->sprite();
    }
    // Back limbs behind the body, the sword arm in front of it.
    auto order = [&](const char* p) { return renderer->Find(p)->gameObject()->GetComponent<SpriteRenderer>()->sortingOrder(); };
    EXPECT_LT(order("Torso/ArmL"), order("Torso"));
    EXPECT_GT(order("Torso/ArmR"), order("Torso"));
}

TEST_P(RigTest, WalkingKeepsAFootOnTheGroundAtEverySpeed) {
    GameObject* root = Character();
    auto* animator = root->transform().Find("Renderer")->gameObject()->GetComponent<Animator>();
    // The negative speed checks that walking backwards uses the Walk state as well.
    for (float speed : {1.0f, 2.5f, -2.0f}) {
        animator->SetFloat("Speed", speed);
        // Leaves time for the blend into Walk, so that the poses measured below are those of the
        // walk itself.
        game.Step(20);
        ASSERT_EQ(animator->GetCurrentStateInfo().name, "Walk") << speed;
        // Each pair starts the wrong way round, so the first frame measured replaces both values.
        float lowest = 1, highest = -1;
        float swingMin = 180, swingMax = -180;
        for (int i = 0; i < 40; ++i) {
            game.Step();
            // Only the lower foot counts. Soles at 0.00 and 0.08 give 0.00, a normal stride; both
            // at 0.03 give 0.03, which fails the upper limit below.
            float low = std::min(Sole(root, "LegL"), Sole(root, "LegR"));
            lowest = std::min(lowest, low);
            highest = std::max(highest, low);
            float z = root->transform().Find("Renderer/Torso/LegL")->localRotation().EulerAngles().z;
            // Angles above 180 are brought below zero: 350 becomes -10. Otherwise a swing from -10
            // to 10 would look 340 degrees wide.
            z = z > 180 ? z - 360 : z;
            swingMin = std::min(swingMin, z);
            swingMax = std::max(swingMax, z);
        }
        EXPECT_GT(lowest, -0.02f) << "a foot sinks into the ground at speed " << speed;
        EXPECT_LT(highest, 0.02f) << "both feet leave the ground at speed " << speed;
        // Without this a rig that merely stood still would pass both ground checks.
        EXPECT_GT(swingMax - swingMin, 30.0f) << "the legs hardly move at speed " << speed;
    }
}

TEST_P(RigTest, AttacksAreTaggedFromSwingToSwingAndTauntsFollow) {
    GameObject* root = Character();
    auto* animator = root->transform().Find("Renderer")->gameObject()->GetComponent<Animator>();
    for (int variant = 0; variant < 3; ++variant) {
        animator->SetInteger("AnimType", variant);
        animator->SetFloat("AttackSpeed", 1.5f);
        animator->SetBool("IsAttacking", true);
        game.Step(6);
        auto info = animator->GetCurrentStateInfo();
        ASSERT_TRUE(info.IsTag("attack")) << "variant " << variant << " in " << info.name;
        EXPECT_EQ(info.name, Numbered("Attack", variant));
        EXPECT_FLOAT_EQ(info.speedMultiplier, 1.5f);
        EXPECT_GT(info.length, 0.3f);
        // Swings go on back to back while the attack lasts.
        game.Step(100);
        EXPECT_TRUE(animator->GetCurrentStateInfo().IsTag("attack"));
        animator->SetBool("IsAttacking", false);
        // Back to Idle before the next round, so each variant is entered afresh with its own
        // AnimType.
        game.Step(20);
        EXPECT_EQ(animator->GetCurrentStateInfo().name, "Idle");
    }
    // The loop left AnimType at 2, so reaching Taunt1 shows that the taunt follows the new value.
    animator->SetInteger("AnimType", 1);
    animator->SetBool("IsTaunting", true);
    game.Step(20);
    EXPECT_EQ(animator->GetCurrentStateInfo().name, "Taunt1");
    // IsTaunting stays set from here on, so both the hit and the death have to win over a taunt
    // still being asked for.
    animator->SetTrigger("Hit");
    game.Step(5);
    EXPECT_TRUE(animator->GetCurrentStateInfo().IsTag("hit"));
    animator->SetBool("Dead", true);
    game.Step(60);
    EXPECT_TRUE(animator->GetCurrentStateInfo().IsTag("death"));
}

// The armour lists differ on purpose: the enemy has no left shoulder piece and the worker has none
// at all.
INSTANTIATE_TEST_SUITE_P(
    Rigs, RigTest,
    ::testing::Values(RigCase{"rigs/knight", {"Torso/ChestArmor", "Torso/Head/Helmet", "Torso/ShoulderL", "Torso/ShoulderR"}},
                      RigCase{"rigs/archer", {"Torso/ChestArmor", "Torso/Head/Hood", "Torso/ShoulderL", "Torso/ShoulderR"}},
                      RigCase{"rigs/mage", {"Torso/ChestArmor", "Torso/Head/Hat", "Torso/ShoulderL", "Torso/ShoulderR"}},
                      RigCase{"rigs/enemy", {"Torso/ChestArmor", "Torso/Head/Helmet", "Torso/ShoulderR"}},
                      RigCase{"rigs/worker", {"Torso/ChestArmor", "Torso/Head/Hat"}}),
    ToName);

}  // namespace
}  // namespace km
