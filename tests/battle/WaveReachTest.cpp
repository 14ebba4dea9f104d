// Every enemy a wave holds back until part of the wave is down must be able to come: the
// wave's progress is the share of its health taken away, so an entry waiting for more than
// the entries before it hold can never spawn, and the wave (and the location with it) is never
// won. Checked on every wave list of the content at a fresh save's level and a later one, as
// enemies without a level of their own follow the player's.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BattleFixture.h"
#include "battle/EnemyArmy.h"
#include "battle/Wave.h"
#include "engine/Content.h"

namespace km::test {
namespace {

class WaveReachTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        Boot(7, /*withLocation=*/false);
    }
};

TEST_F(WaveReachTest, EveryHeldBackEnemyIsReachedBeforeTheWaveRunsOut) {
    for (const char* id : {"battle/waves", "battle/waves_1", "battle/waves_2", "battle/waves_3",
                           "battle/waves_4", "battle/waves_5"}) {
        SCOPED_TRACE(id);
        const nlohmann::json* doc = ContentLibrary::Get().Document(id);
        ASSERT_NE(doc, nullptr);
        std::vector<Wave> waves;
        std::vector<std::string> errors;
        EnemyArmy::ReadWaves(*doc, std::string(id) + ".json", waves, errors);
        ASSERT_TRUE(errors.empty()) << errors.front();
        for (int level : {0, 40}) {
            EnemyArmy::SetDefaultHealthPower(level);
            for (size_t w = 0; w < waves.size(); ++w) {
                const Wave& wave = waves[w];
                auto hpOf = [&wave](const Wave::EntityWithCount& e) {
                    return e.TemplateStats().MaxHPAtLevel(wave.HealthLevelOf(e)) * e.count;
                };
                double total = 0;
                for (auto& e : wave.mobs) total += hpOf(e);
                for (auto& held : wave.mobs) {
                    if (held.minProgress <= 0) continue;
                    // All that may come earlier, spawned and killed: the most progress there is
                    // before `held` comes.
                    double before = 0;
                    for (auto& e : wave.mobs)
                        if (e.minProgress < held.minProgress) before += hpOf(e);
                    EXPECT_GE(before / total, held.minProgress)
                        << "wave " << w + 1 << " at health level " << level << ": " << held.entity
                        << " waits for progress " << held.minProgress << ", the wave reaches only "
                        << before / total;
                }
            }
        }
    }
}

}  // namespace
}  // namespace km::test
