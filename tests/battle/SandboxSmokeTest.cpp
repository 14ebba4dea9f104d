/*
 * Instantiates the sandbox template in an otherwise bare battle scene, lets it play for 60 seconds
 * and checks that the fighting brought in gold and experience.
 */
#include <gtest/gtest.h>

#include "BattleFixture.h"
#include "battle/BattleSandbox.h"
#include "core/GameManager.h"

namespace km::test {
namespace {

class SandboxTest : public BattleTest {};

TEST_F(SandboxTest, SandboxFightsWavesAndPays) {
    GameObject* g = ContentLibrary::Get().Instantiate(scene(), "battle/sandbox", {}, {}, nullptr);
    ASSERT_NE(g, nullptr);
    RunSeconds(60);
    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    EXPECT_GT(gm->Gold(), 0);
    // Levels count as 1000 each, so level 2 with 0 XP gives 1000 and still passes.
    EXPECT_GT(gm->XP() + 1000 * (gm->Level() - 1), 0);
}

}  // namespace
}  // namespace km::test
