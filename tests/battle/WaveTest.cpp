// Enemy waves: sharing out the rewards, trickling enemies onto the field, the progress gate,
// the saved progress record, the end of a wave through the pop-up queue, enemy levels, the
// fast-forward and the read-out.

#include <gtest/gtest.h>

#include <algorithm>

#include "BattleFixture.h"
#include "battle/Enemy.h"
#include "battle/EntityBody.h"
#include "battle/Hero.h"
#include "battle/WaveInfoDisplayer.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "engine/Scene.h"
#include "support/TempDir.h"

namespace km::test {
namespace {

// Plays waves on the battlefield and checks what spawns, what is saved and how one wave hands over
// to the next. Entry and MakeWave build the waves in code, though the enemy templates they name
// come from the content. Use must set the list before it connects the location, and any saved
// state a test wants resumed must be written before that. Spawning also needs
// SetSoldiersSpawned(2). A won wave queues its end in the GameManager's pop-up queue, and the
// following wave runs only after that event is over.
Wave::EntityWithCount Entry(const char* id, int count, float weight = 1, float minProgress = 0) {
    Wave::EntityWithCount e;
    e.entity = id;
    e.count = count;
    e.xpWeight = weight;
    e.minProgress = minProgress;
    return e;
}

// Rewards are not shared out here, so a test that checks them has to call Divide itself. The
// defaults allow ten enemies on the field, enough that most of these small waves are held back
// only by the interval or by their progress marks.
Wave MakeWave(std::vector<Wave::EntityWithCount> mobs, int maxInBattle = 10, float interval = 0.5f) {
    Wave w;
    w.mobs = std::move(mobs);
    w.maxInBattle = maxInBattle;
    w.spawnInterval = interval;
    return w;
}

class WaveTest : public BattleTest {
protected:
    // The list goes in before Connect, which starts the army on it. Changing the list afterwards
    // leaves the old waves' attempts pending, a case that has its own test below.
    void Use(std::vector<Wave> waves) {
        enemies()->waves = std::move(waves);
        location()->Connect();
    }
    // Units are held as references whose object may be gone, so empty ones are skipped. The result
    // is a separate list, which lets callers kill enemies while going through it. An enemy that is
    // already dead can still be in it, so a caller that cares must look at isDead.
    std::vector<Enemy*> Field() {
        std::vector<Enemy*> out;
        for (auto& r : enemies()->units)
            if (auto* e = r.Get()) out.push_back(static_cast<Enemy*>(e));
        return out;
    }
    // Goes through RecieveDamage, so the death is counted in the wave's progress and its saved
    // record. The damage is far above any health the tests set up.
    static void Kill(Entity* e) {
        DamageSource s(nullptr, e, 1e12, DamageSource::Type::PHYSICAL, false);
        e->RecieveDamage(s);
    }
    void KillAll() {
        for (Enemy* e : Field()) Kill(e);
    }
    int Count(const std::string& sound) const { return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound)); }
};

TEST_F(WaveTest, DivideGivesEveryEnemyOfAnEntryTheSameShare) {
    Wave w = MakeWave({Entry("battle/enemies/grunt", 5, 1), Entry("battle/enemies/raider", 1, 5)});
    // The weights add up to 5 * 1 + 1 * 5 = 10, so one unit of weight is worth 100 xp and 25 gold.
    // Each grunt gets one unit and the single raider gets five.
    w.Divide(1000, 250);
    EXPECT_FLOAT_EQ(w.mobs[0].xp, 100);
    EXPECT_FLOAT_EQ(w.mobs[1].xp, 500);
    EXPECT_DOUBLE_EQ(w.mobs[0].gold, 25);
    EXPECT_DOUBLE_EQ(w.mobs[1].gold, 125);
    Wave empty;
    empty.Divide(1000, 100);  // no enemies: nothing to share, nothing divided by zero
    EXPECT_TRUE(empty.mobs.empty());
}

TEST_F(WaveTest, NothingSpawnsBeforeTwoHeroesWentToBattleNorWhilePaused) {
    Use({MakeWave({Entry("battle/enemies/grunt", 3)})});
    // One hero short of the two that spawning waits for. Five seconds are time enough for several
    // attempts, each of which must fail without ending the chain.
    SetSoldiersSpawned(1);
    RunSeconds(5);
    EXPECT_TRUE(Field().empty());
    Wave* w = enemies()->CurrentWave();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->spawnCallback == Utils::TimeoutCallback::None()) << "the attempts keep re-arming";
    SetSoldiersSpawned(2);
    location()->SoftClose();
    RunSeconds(0.05);  // about five real seconds at the paused time scale
    EXPECT_TRUE(Field().empty());
    location()->SoftOpen();
    Step(2);
    // Just one enemy: the next attempt is half a second away and only two frames have passed since
    // the location reopened.
    EXPECT_EQ(Field().size(), 1u);
}

TEST_F(WaveTest, AnEmptyFieldIsRefilledAtOnce) {
    SetSoldiersSpawned(2);
    // The interval of 100 seconds is far longer than the whole test, so a second enemy can only
    // come from the rule for an empty field.
    Use({MakeWave({Entry("battle/enemies/grunt", 3)}, /*maxInBattle=*/1, /*interval=*/100)});
    Step(2);
    ASSERT_EQ(Field().size(), 1u) << "the first attempt does not wait its three seconds on an empty field";
    RunSeconds(5);
    EXPECT_EQ(Field().size(), 1u) << "full field: no more";
    // Destroyed outright instead of killed, so the field is empty at once with no death to play
    // out first.
    scene().DestroyImmediate(Field()[0]->gameObject());
    Step(2);
    EXPECT_EQ(Field().size(), 1u) << "emptied: refilled in the next frame, not after the interval";
}

TEST_F(WaveTest, LateEntryWaitsForItsShareOfTheWavesHealth) {
    SetSoldiersSpawned(2);
    // The raider's mark lies between the progress after one grunt and after both, from the
    // templates' health: g / (2g + r) and 2g / (2g + r).
    const double g = Entry("battle/enemies/grunt", 1).TemplateStats().baseMaxHP;
    const double r = Entry("battle/enemies/raider", 1).TemplateStats().baseMaxHP;
    // With g = 100 and r = 300 the whole wave holds 500. One dead grunt gives progress 0.2, two
    // give 0.4, and the mark of 150 / 500 = 0.3 lies halfway between. Working it out from the
    // templates keeps the test valid when their health is rebalanced.
    const auto mark = static_cast<float>(1.5 * g / (2 * g + r));
    Use({MakeWave({Entry("battle/enemies/grunt", 2), Entry("battle/enemies/raider", 1, 1, mark)})});
    // Long enough for every attempt the interval allows, so the raider's absence is due to its
    // mark and not to a lack of time.
    RunSeconds(6);
    auto raiders = [&] {
        auto f = Field();
        return std::count_if(f.begin(), f.end(), [](Enemy* e) { return e->gameObject()->name() == "Raider"; });
    };
    ASSERT_EQ(Field().size(), 2u);
    EXPECT_EQ(raiders(), 0);
    Kill(Field()[0]);  // progress below the mark
    RunSeconds(3);
    EXPECT_EQ(raiders(), 0);
    // The first grunt may still be listed, so the dead are passed over.
    for (Enemy* e : Field())
        if (!e->stats.isDead) Kill(e);  // progress above it
    RunSeconds(3);
    EXPECT_EQ(raiders(), 1);
}

TEST_F(WaveTest, SpawnedEnemiesCarryTheirShareAndTheWavesLevels) {
    SetSoldiersSpawned(2);
    EnemyArmy::SetDefaultHealthPower(4);
    EnemyArmy::SetDefaultDamagePower(2);
    Wave plain = MakeWave({Entry("battle/enemies/grunt", 1)});
    // The wave has a single enemy, which therefore carries the whole 300 xp and 30 gold.
    plain.Divide(300, 30);
    // The wave sets level 6 and the raider's entry sets 9. The grunt should come with health and
    // damage at 6, the raider with health at 9 but damage still at 6.
    Wave fixed = MakeWave({Entry("battle/enemies/grunt", 1), Entry("battle/enemies/raider", 1)});
    fixed.overrideLevel = true;
    fixed.newLevel = 6;
    fixed.mobs[1].overrideLevel = true;
    fixed.mobs[1].newLevel = 9;
    Use({plain, fixed});
    Step(2);
    ASSERT_EQ(Field().size(), 1u);
    Enemy* first = Field()[0];
    EXPECT_FLOAT_EQ(first->xp, 300);
    EXPECT_DOUBLE_EQ(first->Reward(), 30);
    EXPECT_EQ(first->stats.HealthLevel(), 4);
    EXPECT_EQ(first->stats.DamageLevel, 2) << "progress 0 adds no damage levels";
    EXPECT_DOUBLE_EQ(first->stats.CurrentHP, first->stats.MaxHP());
    EXPECT_TRUE(first->armoredOnly[0]->activeSelf()) << "spawned with armour on";

    heroes()->ToBattle(MakeBare<Hero>({-3, 0, 0}, "Hero"));
    KillAll();
    RunSeconds(12);  // the win sequence, then the second wave
    int raiders = 0;
    for (Enemy* e : Field()) {
        if (e->gameObject()->name() == "Raider") {
            ++raiders;
            EXPECT_EQ(e->stats.HealthLevel(), 9);
            EXPECT_EQ(e->stats.DamageLevel, 6) << "an entry's own level takes the wave's damage level";
        } else {
            EXPECT_EQ(e->stats.HealthLevel(), 6);
            EXPECT_EQ(e->stats.DamageLevel, 6);
        }
    }
    EXPECT_EQ(raiders, 1);
    EXPECT_EQ(Field().size(), 2u);
}

TEST_F(WaveTest, KilledEnemiesAreCountedInTheProgressRecord) {
    SetSoldiersSpawned(2);
    Use({MakeWave({Entry("battle/enemies/grunt", 2), Entry("battle/enemies/raider", 1)}, 10, 0.1f)});
    const std::string key = "loc_0_waveInfo";
    Step();
    // Items are joined by an exclamation mark, each giving an entry's index and how many of it are
    // alive: two of entry 0 and one of entry 1. Enemies still to come count as alive, so the
    // record is complete from the start.
    EXPECT_EQ(SaveHandler::GetSavedString(key, "?"), "0_2!1_1");
    RunSeconds(3);
    ASSERT_EQ(Field().size(), 3u);
    for (Enemy* e : Field())
        if (e->gameObject()->name() == "Grunt") {
            Kill(e);
            // Only one grunt may die, as the record below expects the other to be alive.
            break;
        }
    // Read straight after the kill with no frame between: the record is brought up to date within
    // the death itself.
    EXPECT_EQ(SaveHandler::GetSavedString(key, "?"), "0_1!1_1");
}

TEST_F(WaveTest, ProgressRecordResumesAWaveWithItsDeadCounted) {
    // Two of five grunts and none of three raiders are alive, so the resumed wave starts with
    // three dead of each kind.
    SaveHandler::SetString("loc_0_waveInfo", "0_2!1_0!7_4", false);  // item 7: no such entry
    Use({MakeWave({Entry("battle/enemies/grunt", 5), Entry("battle/enemies/raider", 3)})});
    Step();
    Wave* w = enemies()->CurrentWave();
    ASSERT_NE(w, nullptr);
    // The templates' own health at level 0, whatever the content's balance makes it.
    const double gruntHP = w->mobs[0].TemplateStats().baseMaxHP;
    const double raiderHP = w->mobs[1].TemplateStats().baseMaxHP;
    ASSERT_GT(gruntHP, 0);
    ASSERT_NE(gruntHP, raiderHP) << "the two kinds must differ for the sum to show which died";
    // Nothing has spawned yet, so those left to spawn and those alive are the same number.
    EXPECT_EQ(w->mobs[0].leftCount, 2);
    EXPECT_EQ(w->mobs[0].aliveCount, 2);
    EXPECT_EQ(w->mobs[1].leftCount, 0);
    EXPECT_EQ(w->mobs[1].aliveCount, 0);
    // With health 100 for a grunt and 300 for a raider the wave holds 1400. The dead take away 300
    // + 900, which leaves 200 to spawn and a progress of 1 - 200 / 1400, about 0.857.
    EXPECT_NEAR(w->unspawnedHP, 5 * gruntHP + 3 * raiderHP - 3 * gruntHP - 3 * raiderHP, 1e-9);
    EXPECT_NEAR(w->Progress(), 1 - 2 * gruntHP / (5 * gruntHP + 3 * raiderHP), 1e-6);
}

TEST_F(WaveTest, DamagedProgressRecordItemsAreSkipped) {
    LogCapture log;
    // One item for each kind of damage: a count that is no number, a negative count, text without
    // a separator, and a count above the entry's five. The raiders stay at 3, so the negative
    // count is passed over and not taken as zero.
    SaveHandler::SetString("loc_0_waveInfo", "0_x!1_-3!garbage!0_9", false);
    Use({MakeWave({Entry("battle/enemies/grunt", 5), Entry("battle/enemies/raider", 3)})});
    Step();
    Wave* w = enemies()->CurrentWave();
    EXPECT_EQ(w->mobs[0].aliveCount, 5) << "more alive than the entry holds is held to its count";
    EXPECT_EQ(w->mobs[1].aliveCount, 3);
    EXPECT_TRUE(log.Contains("damaged"));
}

TEST_F(WaveTest, WonWaveEndsThroughThePopupQueueAndTheNextOneStarts) {
    SetSoldiersSpawned(2);
    Wave a = MakeWave({Entry("battle/enemies/grunt", 1)});
    Wave b = MakeWave({Entry("battle/enemies/grunt", 2)});
    Use({a, b});
    // A level-up screen is showing: the wave end must wait behind it.
    EventQueue::EventPtr levelUp = GameManager::Instance()->mainPopupQueue.Enqueue([](const EventQueue::EventPtr&) {});
    heroes()->ToBattle(MakeBare<Hero>({-3, 0, 0}, "Hero"));
    RunSeconds(4);
    ASSERT_EQ(Field().size(), 1u);
    KillAll();
    RunSeconds(1);
    EXPECT_NE(enemies()->waveEndEvent, nullptr);
    // The wave number counts from 1 and the index from 0. Both move on at the win itself, while
    // the victory display still waits in the queue.
    EXPECT_EQ(enemies()->WaveNumber(), 2);
    EXPECT_EQ(enemies()->CurrentWaveIndex(), 1);
    // The record's key names the location but not the wave. Left in place, the counts of the first
    // wave would be applied to the entries of the second.
    EXPECT_EQ(SaveHandler::GetSavedString("loc_0_waveInfo", "?"), "");
    // Both powers grow by 5 for each wave index: at index 1 health goes from 10 to 15 and damage
    // from 0 to 5.
    EXPECT_EQ(EnemyArmy::DefaultHealthPower(), 10 + 1 * 5);
    EXPECT_EQ(EnemyArmy::DefaultDamagePower(), 0 + 1 * 5);
    EXPECT_EQ(Count("victory"), 0) << "behind the level-up screen";
    levelUp->End();
    // No frame passes between End and this check, so ending one event starts the next within the
    // same call.
    EXPECT_EQ(Count("victory"), 1);
    // The two waits, 5.9 and 0.2 seconds, enclose the six-second mark at which the wave end clears
    // the heroes and lets go of its event.
    RunSeconds(5.9);
    EXPECT_EQ(heroes()->units.size(), 1u);
    RunSeconds(0.2);
    EXPECT_TRUE(heroes()->units.empty()) << "the heroes are cleared between waves";
    EXPECT_EQ(enemies()->waveEndEvent, nullptr);
    RunSeconds(1);
    EXPECT_FALSE(enemies()->CurrentWave()->spawnCallback == Utils::TimeoutCallback::None()) << "the next wave runs";
}

TEST_F(WaveTest, ALocationClosedDuringItsWaveEndLetsTheNextPopupShow) {
    SetSoldiersSpawned(2);
    Use({MakeWave({Entry("battle/enemies/grunt", 1)}), MakeWave({Entry("battle/enemies/grunt", 1)})});
    RunSeconds(4);
    KillAll();
    RunSeconds(1);
    ASSERT_NE(enemies()->waveEndEvent, nullptr) << "the victory sequence is running";
    // The queue belongs to the GameManager and outlives the location, so closing has to give up
    // the event. Otherwise it would block every later pop-up.
    location()->Close();
    Step();
    bool levelUpShown = false;
    // On a free queue the handler runs inside Enqueue, which is why the flag can be checked
    // without a frame in between.
    GameManager::Instance()->mainPopupQueue.Enqueue([&](const EventQueue::EventPtr& e) {
        levelUpShown = true;
        e->End();
    });
    EXPECT_TRUE(levelUpShown) << "the closed location's wave end no longer holds the queue";
}

// The army's list may be replaced (a new document, a tool) while attempts of the old waves are
// pending and their enemies still fight; none of that may reach the waves now in the list.
TEST_F(WaveTest, AReplacedWaveListIsLeftAloneByTheOldWavesAttemptsAndDeaths) {
    SetSoldiersSpawned(2);
    Use({MakeWave({Entry("battle/enemies/grunt", 3)}, /*maxInBattle=*/1)});
    Step(2);
    ASSERT_EQ(Field().size(), 1u) << "one on the field, the next attempt pending";
    Enemy* old = Field()[0];
    // Assigned without Connect, so nothing starts the new wave. Any change seen in it must come
    // from the old one.
    enemies()->waves = {MakeWave({Entry("battle/enemies/raider", 2)})};
    const Wave& now = enemies()->waves[0];
    Kill(old);
    RunSeconds(2);
    EXPECT_FALSE(now.Spawned) << "the old wave's pending attempt ended the new one";
    // Zero is the count of a wave that was never started; the old grunt's death, if counted here,
    // would take it to -1.
    EXPECT_EQ(now.mobs[0].aliveCount, 0) << "the old wave's enemy was counted off the new one";
    for (Enemy* e : Field()) EXPECT_NE(e->gameObject()->name(), "Raider");
}

TEST_F(WaveTest, WinningTheLastWaveStartsTheLocationOver) {
    SetSoldiersSpawned(2);
    Use({MakeWave({Entry("battle/enemies/grunt", 1)}), MakeWave({})});
    RunSeconds(1);
    KillAll();
    RunSeconds(1);
    ASSERT_EQ(enemies()->WaveNumber(), 2);
    // Longer than the six seconds of the victory sequence, so the second wave has its turn by the
    // end of it.
    RunSeconds(7);
    // The empty second wave is won at its first attempt.
    RunSeconds(5);
    EXPECT_EQ(enemies()->WaveNumber(), 1);
    EXPECT_EQ(enemies()->CurrentWaveIndex(), 0);
}

TEST_F(WaveTest, ReopenedLocationReplaysTheWaveInProgress) {
    SaveHandler::SetInt("loc_0_wave", 2, false);
    Use({MakeWave({Entry("battle/enemies/grunt", 1)}), MakeWave({Entry("battle/enemies/grunt", 1)})});
    // Connecting alone does not pick up the saved wave; that happens in the first frame. The saved
    // 2 counts from 1 and so becomes index 1.
    EXPECT_EQ(enemies()->WaveNumber(), 1);
    Step();
    EXPECT_EQ(enemies()->CurrentWaveIndex(), 1);
    EXPECT_EQ(enemies()->WaveNumber(), 2);
}

TEST_F(WaveTest, TimewarpSpawnsAheadAndScattersTheEnemies) {
    SetSoldiersSpawned(2);
    enemies()->waves = {MakeWave({Entry("battle/enemies/grunt", 8)})};
    SaveHandler::SetInt("loc_0_wasOpen", 1, false);
    location()->Connect();  // a location open before is fast-forwarded
    // Checked with no frame after Connect, so all five come from the fast-forward. The entry holds
    // eight and the field takes ten, so neither limit explains the number.
    EXPECT_EQ(Field().size(), 5u) << "five attempts at once";
    for (Enemy* e : Field()) {
        Vector3 p = e->BodyPosition();
        // Height is set to zero before measuring, so only the distance on the ground counts. The
        // small extra allows for rounding at the rim of the circle.
        EXPECT_LE(Vector3::Distance({p.x, 0, p.z}, {3, 0, 0}), 3.5f + 1e-3f);
    }
}

TEST_F(WaveTest, ReadOutShowsTheWaveAndTheEnemiesLeft) {
    WaveInfoDisplayer d;
    Use({MakeWave({Entry("battle/enemies/grunt", 4)}), MakeWave({})});
    // Read before the first frame, when the wave has not started: the wave text is left alone and
    // the health text is a question mark.
    enemies()->DisplayInfo(d);
    EXPECT_EQ(d.waveText, "") << "counter 0 is what the read-out already shows";
    EXPECT_EQ(d.hpText, "?");
    EXPECT_FLOAT_EQ(d.barMaxX - d.barMinX, 0.09f) << "a sliver without the bar animation";
    Step();
    d.barAnim = std::make_shared<AnimateFloat>(1, 0.2f, false);
    enemies()->DisplayInfo(d);
    // The empty second wave still counts towards the total.
    EXPECT_EQ(d.waveText, "Wave 1/2");
    EXPECT_EQ(d.hpText, "<sprite=3>4");
    EXPECT_NEAR(d.barMaxX - d.barMinX, 1.0f, 1e-5f);
}

TEST_F(WaveTest, AnEntryThatMakesNoEnemyIsSkippedWithoutStallingTheWave) {
    SetSoldiersSpawned(2);
    LogCapture log;
    // The knight's template makes a Hero, which an army cannot field. Its two units come first, so
    // the grunt only appears if the wave gets past them.
    Use({MakeWave({Entry("battle/heroes/knight", 2), Entry("battle/enemies/grunt", 1)}, 10, 0.1f)});
    RunSeconds(5);
    EXPECT_TRUE(log.Contains("does not make an enemy"));
    ASSERT_EQ(Field().size(), 1u);
    EXPECT_EQ(Entity::LiveCount(), 1u) << "the stray hero was not left on the field";
    KillAll();
    RunSeconds(1);
    // The two knights can never be killed as enemies, so they must drop out of the count or the
    // wave could not be won.
    EXPECT_NE(enemies()->waveEndEvent, nullptr) << "the wave was still won";
}

TEST_F(WaveTest, ABrokenWavesDocumentLeavesTheLocationWithoutWaves) {
    ContentLibrary::Get().AddDocument("battle/test_broken_waves", {{"waves", {{{"mobs", "not a list"}}}}});
    LogCapture log;
    GameObject* g = scene().CreateObject("Army");
    // Awake is held back while the component is added, because it reads the document named in
    // wavesDocument. Without this it would run before the name is set.
    scene().SuspendAwake();
    auto* army = g->AddComponent<EnemyArmy>();
    army->wavesDocument = "battle/test_broken_waves";
    scene().ResumeAwake();
    EXPECT_TRUE(army->waves.empty());
    EXPECT_TRUE(log.Contains("test_broken_waves"));
    army->wavesDocument = "battle/no_such_document";
    // Called by hand to read again under the new name, as the first reading happened when Awake
    // was resumed.
    army->Awake();
    EXPECT_TRUE(log.Contains("no_such_document"));
}

}  // namespace
}  // namespace km::test
