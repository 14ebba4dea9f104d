// The player's evening through the real game: the main scene booted headless from the source
// tree's content, kills in the battle bring a level-up, the level-up window comes through the
// pop-up queue, a tap on its video button plays the built-in sponsor video to its end, a tap
// on the close button pays four times the reward and the store writes it; then the game is
// closed for three hours and, reopened from the same folder, offers the capped offline bonus
// and pays it once. Also: an open reward window takes the taps over the battle screen's buttons.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/GameBoot.h"
#include "core/GameManager.h"
#include "core/SaveFormat.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "services/AdManager.h"
#include "services/GameUtils.h"
#include "services/SponsorVideoPanel.h"
#include "support/GameGlobals.h"
#include "support/SourceContent.h"
#include "support/TempDir.h"
#include "workshop/OfflineBonus.h"
#include "world/FlyingCoin.h"
#include "world/LevelBarCoin.h"
#include "world/LevelUpScreen.h"
#include "world/MapManager.h"
#include "world/TopBarLink.h"

namespace km {
namespace {

// What the store wrote, read back from the file with the store's own format.
struct SavedFile {
    bool clean = false;
    SaveTables tables;

    double Double(std::string_view key) const {
        const double* v = tables.doubles.Find(key);
        return v ? *v : std::nan("");
    }
    int Int(std::string_view key, int missing = -1) const {
        const int32_t* v = tables.ints.Find(key);
        return v ? *v : missing;
    }
};

class RewardsScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::InstallSourceContent();
        Screen::SetSize(540, 960);
    }
    void TearDown() override {
        game.reset();
        Time::SetTimeScale(1);
        test::ResetGameGlobals();
    }

    // A start of the game process on the save folder, with the wall clock at `now`: nothing
    // of the last run is left in memory.
    void Open(DateTime now) {
        game.reset();
        test::ResetGameGlobals();
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.seed = 17;
        o.wallClock = now;
        o.boot = [](Scene& s) { ASSERT_TRUE(BootScene(s, "scenes/main")); };
        game = std::make_unique<HeadlessGame>(o);
        game->Step();
    }
    // Quits the way the window's close does, and lets the process end.
    void Close() {
        game->Quit();
        game.reset();
    }

    // A save of a player who has answered the privacy question on the first launch and is
    // `xp` experience into level 1.
    void WriteHeadStart(float xp) {
        SaveTables t;
        t.ints.Set("InitialSet", 1);
        t.ints.Set("Level", 1);
        t.floats.Set("XP", xp);
        const std::vector<uint8_t> bytes = SaveFormat::Scramble(SaveFormat::Compose(t));
        std::ofstream(dir / "save.txt", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    SavedFile ReadSave() {
        std::ifstream in(dir / "save.txt", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SavedFile f;
        f.clean = SaveFormat::Parse(SaveFormat::Unscramble(bytes), f.tables).outcome ==
                  SaveFormat::Outcome::Clean;
        return f;
    }

    void RunSeconds(double s) { game->Step(static_cast<int>(s * 60 + 0.5)); }
    // The screen point at the middle of a widget, where the player sees it.
    Vector2 ScreenPointOf(Button* button) {
        auto* r = button->GetComponent<RectTransform>();
        const Rect rect = r->rect();
        return (r->canvas()->CanvasToScreen(nullptr) * r->toCanvas())
            .Apply({rect.x + rect.width / 2, rect.y + rect.height / 2});
    }
    void Tap(Button* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->gameObject()->activeInHierarchy()) << button->gameObject()->name();
        game->Tap(ScreenPointOf(button));
    }
    GameManager& gm() { return *GameManager::Instance(); }
    // Gold that came from anywhere but the battle: kills count to lifetime gold while no
    // level-up window is open, rewards never do.
    double RewardGold() { return gm().Gold() - gm().SumGold(); }
    int FlyingDiamonds() {
        std::vector<FlyingCoin*> all;
        game->scene().FindComponents(all);
        int n = 0;
        for (FlyingCoin* c : all)
            n += !c->gameObject()->IsDestroying() && c->pulser.Get() == FlyingCoin::DiamondPulser();
        return n;
    }
    std::string LabelOf(const Ref<Text>& t) { return t.Get() ? t.Get()->text() : "<none>"; }

    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
};

TEST_F(RewardsScenarioTest, AVideoLevelUpThenThreeHoursAwayPayTheirShareOnce) {
    WriteHeadStart(GameManager::XPPerLevel - 40);
    const DateTime evening = DateTime::FromCivil(2026, 11, 20, 19, 0, 0);
    Open(evening);
    ASSERT_NE(AdManager::Instance(), nullptr) << "the real ad manager is on the main scene";
    ASSERT_NE(LevelUpScreen::Instance(), nullptr);

    // ---- the battle earns the level ----
    LevelUpScreen& screen = *LevelUpScreen::Instance();
    double played = 0;
    while (!screen.isOpen && played < 180) {
        game->Step();
        played += 1.0 / 60;
    }
    ASSERT_TRUE(screen.isOpen) << "no level-up after " << played << " s of battle; XP " << gm().XP()
                               << ", level " << gm().Level();
    EXPECT_EQ(gm().Level(), 2);
    EXPECT_TRUE(gm().mainPopupQueue.eventRunning()) << "shown as an event of the pop-up queue";
    EXPECT_TRUE(gm().pauseLevel);
    const double gain = screen.gain;
    const int diamondGain = screen.diamondGain;
    EXPECT_GT(gain, 0);
    EXPECT_EQ(LabelOf(screen.coins), "<sprite=0> " + Utils::FormatAmount(gain, 5, true));

    // ---- the video, tapped where the player sees its button ----
    RunSeconds(1.2);  // fully open, and the video button awake after its first second
    Tap(screen.buttonAd.Get());
    EXPECT_FALSE(screen.isOpen) << "the window closes as the video starts";
    EXPECT_FALSE(gm().pauseLevel);
    ASSERT_TRUE(GameUtils::IsWatchingAd());
    ASSERT_TRUE(AdManager::Instance()->IsVideoShowing());
    SponsorVideoPanel* panel = game->scene().FindComponent<SponsorVideoPanel>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->Playing());
    EXPECT_EQ(LabelOf(panel->placementLabel), "Level-up reward")
        << "the offer, in the player's words";
    const double rewardsBefore = RewardGold();
    const int diamondsBefore = gm().Diamonds();
    const int watchedBefore = AdManager::Instance()->RewardedWatched();

    RunSeconds(panel->videoSeconds / 2);
    EXPECT_NEAR(panel->progressBar->fillAmount(), 0.5f, 0.02f) << "halfway through the clip";
    EXPECT_FALSE(panel->closeButton->gameObject()->activeInHierarchy()) << "no close yet";
    EXPECT_EQ(RewardGold(), rewardsBefore) << "nothing is paid while the video runs";
    RunSeconds(panel->videoSeconds / 2 + 0.1);
    EXPECT_TRUE(panel->PlayedToEnd());
    EXPECT_FLOAT_EQ(panel->progressBar->fillAmount(), 1);
    Tap(panel->closeButton.Get());
    EXPECT_FALSE(panel->Playing());
    EXPECT_FALSE(GameUtils::IsWatchingAd());

    EXPECT_DOUBLE_EQ(RewardGold() - rewardsBefore, 4 * gain) << "four times the gold, once";
    EXPECT_EQ(gm().Diamonds() - diamondsBefore, 4 * diamondGain);
    EXPECT_EQ(AdManager::Instance()->RewardedWatched(), watchedBefore + 1);
    EXPECT_EQ(FlyingDiamonds(), 4 * diamondGain) << "every diamond flies to the top bar";
    LevelBarCoin* diamondIcon = FlyingCoin::DiamondPulser();
    ASSERT_NE(diamondIcon, nullptr);
    const int landedBefore = diamondIcon->arrivals();
    RunSeconds(3);  // the diamonds land and the store writes
    EXPECT_EQ(diamondIcon->arrivals() - landedBefore, 4 * diamondGain);
    // Kills pay no diamonds, so a late second payout of the video would show here.
    EXPECT_EQ(gm().Diamonds() - diamondsBefore, 4 * diamondGain) << "and nothing more after it";

    // The store writes off the frame, so the file may need a moment after its frame.
    SavedFile afterVideo = ReadSave();
    for (int i = 0; i < 300 && afterVideo.Double("Gold") != gm().Gold(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        afterVideo = ReadSave();
    }
    EXPECT_TRUE(afterVideo.clean);
    EXPECT_DOUBLE_EQ(afterVideo.Double("Gold"), gm().Gold());
    EXPECT_EQ(afterVideo.Int("Diamonds"), gm().Diamonds());
    EXPECT_EQ(afterVideo.Int(AdManager::kRewardedCountKey), watchedBefore + 1);
    EXPECT_EQ(afterVideo.Int("Level"), gm().Level());

    // ---- three hours away ----
    const DateTime leftAt = game->clock().now();
    Close();
    const SavedFile atQuit = ReadSave();
    Open(leftAt.AddSeconds(3 * 3600));
    EXPECT_DOUBLE_EQ(gm().Gold(), atQuit.Double("Gold")) << "the run came back as it was left";
    EXPECT_EQ(gm().Diamonds(), atQuit.Int("Diamonds"));
    OfflineBonusWindow* bonus = OfflineBonusWindow::Instance();
    ASSERT_NE(bonus, nullptr);
    double waited = 0;
    while (!bonus->isOpen && waited < 3) {
        game->Step();
        waited += 1.0 / 60;
    }
    ASSERT_TRUE(bonus->isOpen) << "the absence is offered two seconds after the start";
    EXPECT_GE(waited, OfflineBonusWindow::kOpenDelay - 0.05);
    EXPECT_TRUE(gm().mainPopupQueue.eventRunning()) << "as an event of the pop-up queue";
    const double scale = gm().BaseGoldAmount();
    ASSERT_GT(scale, 0) << "the reward scale is known when the offer is made";
    EXPECT_NEAR(bonus->amount, scale, scale * 0.01)
        << "three hours are capped at one level's income, not one and a half";
    EXPECT_EQ(LabelOf(bonus->amountText),
              "<sprite=0> +" + Utils::FormatAmount(bonus->amount, 5, true));

    RunSeconds(0.5);  // fully open
    const double offered = bonus->amount;
    const double beforeBonus = RewardGold();
    const Vector2 claimAt = ScreenPointOf(bonus->buttonClaim.Get());
    Tap(bonus->buttonClaim.Get());
    EXPECT_FALSE(bonus->isOpen);
    EXPECT_DOUBLE_EQ(RewardGold() - beforeBonus, offered) << "paid at the tap";
    game->Tap(claimAt);  // a second tap on the closing window
    EXPECT_DOUBLE_EQ(RewardGold() - beforeBonus, offered) << "and only once";
    RunSeconds(3);
    const double goldAfterBonus = gm().Gold();

    // ---- a restart pays nothing more ----
    const DateTime again = game->clock().now();
    Close();
    const SavedFile atLastQuit = ReadSave();
    EXPECT_GE(atLastQuit.Double("Gold"), goldAfterBonus) << "the bonus is in the file";
    Open(again.AddSeconds(60));
    EXPECT_DOUBLE_EQ(gm().Gold(), atLastQuit.Double("Gold"));
    RunSeconds(3);
    EXPECT_FALSE(OfflineBonusWindow::Instance()->isOpen) << "one absence is offered once";
    EXPECT_FALSE(OfflineBonusWindow::Instance()->Offering());
}

// The battle screen's own buttons (the map here) lie on canvases over the game state's; an
// open reward window must still be what a tap anywhere on the screen reaches.
TEST_F(RewardsScenarioTest, AnOpenRewardWindowTakesTheTapsOverTheBattleScreensButtons) {
    WriteHeadStart(GameManager::XPPerLevel);  // the level is due at once
    Open(DateTime::FromCivil(2026, 11, 20, 19, 0, 0));
    RunSeconds(0.6);
    LevelUpScreen& screen = *LevelUpScreen::Instance();
    ASSERT_TRUE(screen.isOpen);
    TopBarLink* link = game->scene().FindComponent<TopBarLink>();
    ASSERT_NE(link, nullptr);
    Tap(link->mapButton.Get());
    EXPECT_FALSE(MapManager::Instance()->IsInMap()) << "the map opened behind the window";
    EXPECT_TRUE(screen.isOpen);
    EXPECT_FALSE(screen.claimed);
}

// Two levels come at once: the second level-up waits in the pop-up queue behind the first.
// The first one's video takes the screen as its window closes; the second window must not
// open under the video, only once it is gone, and the first reward is paid once, to the
// first opening.
TEST_F(RewardsScenarioTest, ALevelUpQueuedBehindAVideoOpensWhenTheVideoIsGone) {
    WriteHeadStart(2 * GameManager::XPPerLevel);
    Open(DateTime::FromCivil(2026, 11, 20, 19, 0, 0));
    RunSeconds(1.5);  // the first window fully open, its video button awake
    LevelUpScreen& screen = *LevelUpScreen::Instance();
    ASSERT_TRUE(screen.isOpen);
    ASSERT_EQ(gm().Level(), 3) << "both levels are counted";
    ASSERT_EQ(gm().mainPopupQueue.Count(), 2u) << "the second level-up waits behind the first";
    const double firstGain = screen.gain;

    Tap(screen.buttonAd.Get());
    SponsorVideoPanel* panel = game->scene().FindComponent<SponsorVideoPanel>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->Playing());
    const double rewardsBefore = RewardGold();
    for (int f = 0; f < static_cast<int>((panel->videoSeconds + 0.2) * 60); ++f) {
        game->Step();
        ASSERT_FALSE(screen.isOpen)
            << "the next level-up opened under the video after " << f << " frames";
    }
    ASSERT_TRUE(panel->PlayedToEnd());
    Tap(panel->closeButton.Get());
    EXPECT_DOUBLE_EQ(RewardGold() - rewardsBefore, 4 * firstGain) << "the first opening is paid";
    RunSeconds(0.5);
    EXPECT_TRUE(screen.isOpen) << "the waiting level-up comes once the video is gone";
    EXPECT_FALSE(screen.claimed) << "a new opening with its own reward";
    EXPECT_DOUBLE_EQ(RewardGold() - rewardsBefore, 4 * firstGain);
}

}  // namespace
}  // namespace km
