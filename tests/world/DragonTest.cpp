// The reward dragons on the main screen as content builds it: when each flies (its own
// cooldown on game time, the shared gap on real time), how the map and a dimming window hold
// them back, a tap on the flying dragon (through the input layer, where the battle camera
// shows it) opening its window, and the reward paid once however the window closes.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../services/StandInAdManager.h"
#include "core/GameBoot.h"
#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "presentation/BattleCameras.h"
#include "services/AnalyticsManager.h"
#include "services/GDPRManager.h"
#include "support/GameGlobals.h"
#include "support/SourceContent.h"
#include "support/TempDir.h"
#include "workshop/OfflineBonus.h"
#include "workshop/TaxManager.h"
#include "world/DragonDiamondWindow.h"
#include "world/DragonRewardWindow.h"
#include "world/LevelUpScreen.h"
#include "world/MapManager.h"
#include "world/TopBarLink.h"
#include "world/WaveWinScreen.h"

namespace km {
namespace {

class DragonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::InstallSourceContent(); }
    void SetUp() override {
        test::ResetGameGlobals();
        Screen::SetSize(540, 960);
    }
    void TearDown() override {
        game.reset();
        Time::SetTimeScale(1);
        test::ResetGameGlobals();
    }
    // The main scene with a stand-in ad manager, for a player who answered the consent
    // question in an earlier run (so no consent screen holds the battle, and analytics are
    // kept); `tune` sets remote values once the remote configuration declared them, before
    // anything starts.
    void Boot(std::function<void()> tune = {}) {
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.seed = 3;
        o.boot = [](Scene& s) {
            ASSERT_TRUE(BootScene(s, "scenes/main"));
            s.CreateObject("Ads")->AddComponent<test::StandInAdManager>();
        };
        game = std::make_unique<HeadlessGame>(o);
        GDPRManager::SetInitialSet(true);
        GDPRManager::SetAllowAnalytics(true);
        game->Quit();
        game = std::make_unique<HeadlessGame>(o);
        if (tune) tune();
        game->Step(2);
        ASSERT_NE(reward(), nullptr);
        ASSERT_NE(diamond(), nullptr);
        // Coming back offers the idle income first; taken, it leaves the pop-up queue free.
        for (int f = 0; f < 5 * 60; ++f) {
            game->Step();
            if (OfflineBonusWindow* bonus = OfflineBonusWindow::Instance();
                bonus && bonus->isOpen) {
                bonus->Claim();
                RunSeconds(1);
                break;
            }
        }
    }
    void RunSeconds(double s) { game->Step(static_cast<int>(s * 60 + 0.5)); }
    template <class T>
    T* Find() {
        std::vector<T*> all;
        game->scene().FindComponents(all);
        return all.empty() ? nullptr : all.front();
    }
    DragonRewardWindow* reward() { return Find<DragonRewardWindow>(); }
    DiamondDragonWindow* diamond() { return Find<DiamondDragonWindow>(); }
    test::StandInAdManager* ads() { return Find<test::StandInAdManager>(); }
    GameManager& gm() { return *GameManager::Instance(); }

    // Game seconds until the window's dragon takes off, stepping frame by frame; -1 when it
    // has not within `limit`.
    double SecondsUntilFlight(WindowWithDragon* w, double limit) {
        const int frames = static_cast<int>(limit * 60);
        for (int f = 0; f < frames; ++f) {
            game->Step();
            if (w->canTap) return (f + 1) / 60.0;
        }
        return -1;
    }
    // The game time at which the window's dragon takes off; -1 when not within `limit`.
    double FlightTime(WindowWithDragon* w, double limit) {
        return SecondsUntilFlight(w, limit) < 0 ? -1 : Time::timeAsDouble();
    }
    // A tap through the input layer on the dragon's tap area, where the battle camera shows it
    // (after taking a level-up window that would cover the band).
    void TapDragon(WindowWithDragon* w) {
        TakeRewards();
        Button* area = w->dragonButton.Get();
        ASSERT_NE(area, nullptr);
        Camera* cam = MainCameraHandler::Instance()->GetComponent<Camera>();
        Vector3 at = cam->WorldToScreenPoint(area->transform().position());
        game->Tap({at.x, at.y});
    }
    void TapUi(const Ref<Button>& button) {
        ASSERT_NE(button.Get(), nullptr);
        auto* r = button.Get()->GetComponent<RectTransform>();
        Rect rect = r->rect();
        game->Tap((r->canvas()->CanvasToScreen(nullptr) * r->toCanvas())
                      .Apply({rect.x + rect.width / 2, rect.y + rect.height / 2}));
    }
    // Takes the level-up and wave-won rewards the battle brought meanwhile, so the pop-up queue
    // is free and nothing covers the band.
    void TakeRewards() {
        for (int i = 0; i < 10; ++i) {
            RewardWindow* open = nullptr;
            if (LevelUpScreen* w = LevelUpScreen::Instance(); w && w->isOpen) open = w;
            if (WaveWinScreen* w = WaveWinScreen::Instance(); w && w->isOpen) open = w;
            if (!open) return;
            open->Claim();
            RunSeconds(0.5);
        }
    }
    // Flies the reward dragon at once and opens its window with a tap on it.
    void OpenRewardByTap() {
        TakeRewards();
        reward()->cooldownLeft = -1;
        game->Step();
        ASSERT_TRUE(reward()->canTap);
        RunSeconds(4);  // well into the band
        TapDragon(reward());
        RunSeconds(1);
        ASSERT_TRUE(reward()->isOpen) << "the tap opened the window";
    }

    // The "ad_offer" lines of the analytics journal with this engagement and type.
    int Offers(std::string_view engagement, std::string_view type) {
        AnalyticsManager* a = AnalyticsManager::Instance();
        if (!a || !std::filesystem::exists(a->JournalPath())) return 0;
        std::istringstream lines(test::ReadFile(a->JournalPath()));
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            n += line.find("\"ad_offer\"") != std::string::npos &&
                 line.find("\"" + std::string(engagement) + "\"") != std::string::npos &&
                 line.find("\"" + std::string(type) + "\"") != std::string::npos;
        return n;
    }

    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
};

TEST_F(DragonTest, EachDragonFliesOnItsOwnRemoteCooldownHeldBackByTheSharedGap) {
    Boot();
    EXPECT_FLOAT_EQ(reward()->Frequency(), 120) << "\"Dragon_Frequency\" by default";
    EXPECT_FLOAT_EQ(diamond()->Frequency(), 600) << "\"Diamond_Dragon_Frequency\" by default";
    EXPECT_FLOAT_EQ(gm().LastDragonSpawn, -1000);
    game.reset();
    test::ResetGameGlobals();

    // The diamond dragon falls due 5 s after the reward dragon flew and waits out the 15 s gap.
    Boot([] {
        RemoteConfig::dragonFrequencyNormal.SetValue(20);
        RemoteConfig::dragonFrequencyDiamond.SetValue(25);
    });
    // Game time counts from the first frame, where the windows start.
    EXPECT_NEAR(FlightTime(reward(), 30), 20, 0.1) << "the reward dragon, on its own cooldown";
    EXPECT_FALSE(diamond()->canTap);
    EXPECT_NEAR(FlightTime(diamond(), 30), 20 + 15, 0.1)
        << "held back by \"Dragon_Hard_Cooldown\", not at 25";
    EXPECT_LT(diamond()->cooldownLeft, 25.1f);
    EXPECT_GT(diamond()->cooldownLeft, 24.0f) << "its cooldown restarts at take-off";
    EXPECT_NEAR(gm().LastDragonSpawn, Time::unscaledTime(), 0.05);
}

TEST_F(DragonTest, TheMapAndADimmingWindowHoldTheDragonBack) {
    Boot([] { RemoteConfig::dragonFrequencyNormal.SetValue(12); });
    struct Cover {
        const char* what;
        std::function<void()> show, hide;
        bool hidesDragon;
    };
    auto* veil = gm().blackBackground.Get();
    ASSERT_NE(veil, nullptr);
    const Cover covers[] = {
        {"map", [] { TopBarLink::OpenMap(); }, [] { MapManager::Instance()->ReturnToGame(); },
         true},
        {"dimming window", [veil] { veil->OpenUI(); }, [veil] { veil->CloseUI(); }, false},
    };
    for (const Cover& c : covers) {
        // Without the hold it would fly within the time run here (the battle, paused under the
        // map, runs at a hundredth of its speed: 100 s are one game second).
        reward()->cooldownLeft = 0.5f;
        diamond()->cooldownLeft = 1000;
        c.show();
        RunSeconds(100);
        EXPECT_FALSE(reward()->canTap) << c.what;
        EXPECT_GE(reward()->cooldownLeft, 1.0f) << c.what;
        GameObject* picture = reward()->dragon->children().front();
        EXPECT_EQ(picture->activeSelf(), !c.hidesDragon) << c.what << ": the dragon is seen";
        EXPECT_EQ(reward()->dragonButton->IsInteractable(), !c.hidesDragon) << c.what;
        c.hide();
        const double after = SecondsUntilFlight(reward(), 5);
        EXPECT_GT(after, 0.5) << c.what << ": at least a second was left";
        EXPECT_LT(after, 1.5) << c.what;
        EXPECT_TRUE(picture->activeSelf()) << c.what;
        EXPECT_TRUE(reward()->dragonButton->IsInteractable()) << c.what;
        reward()->canTap = false;
        gm().LastDragonSpawn = -1000;
    }
}

TEST_F(DragonTest, ATapOpensTheWindowAndTheBackKeyPaysThePlainRewardOnce) {
    Boot([] { RemoteConfig::dragonFrequencyNormal.SetValue(1000); });
    gm().SetGold(0);
    const int diamondsBefore = gm().Diamonds();
    OpenRewardByTap();
    DragonRewardWindow* w = reward();
    EXPECT_FALSE(w->canTap);
    EXPECT_FALSE(w->claimed);
    EXPECT_NEAR(w->cooldownLeft, 1000 - 1, 0.05) << "the cooldown restarted at the tap";
    const double base = gm().BaseGoldAmount();
    EXPECT_GE(w->gain, 90 + 0.14 * base);
    EXPECT_LE(w->gain, 100 + 0.15 * base);
    EXPECT_EQ(w->diamondGain, 2) << "\"Dragon_Diamond_Reward\"";
    EXPECT_EQ(w->coins->text(), "<sprite=0> " + Utils::FormatAmount(w->gain, 5, true));
    EXPECT_EQ(w->diamonds->text(), "<sprite=1> 2");

    TapDragon(w);  // the dragon is on its way out: a second tap changes nothing
    EXPECT_TRUE(w->isOpen);

    game->PressBack();
    RunSeconds(1);
    EXPECT_FALSE(w->isOpen);
    EXPECT_TRUE(w->claimed);
    EXPECT_DOUBLE_EQ(gm().Gold(), w->gain) << "the back key pays the plain reward";
    EXPECT_EQ(gm().Diamonds(), diamondsBefore + 2);
    game->PressBack();
    w->Claim();
    w->CloseUI();
    w->TryAd();  // a video's reward after the plain claim
    ads()->Finish(true);
    RunSeconds(1);
    EXPECT_DOUBLE_EQ(gm().Gold(), w->gain) << "once";
    EXPECT_EQ(gm().Diamonds(), diamondsBefore + 2);
}

TEST_F(DragonTest, QuittingWithTheWindowOpenPaysThePlainRewardIntoTheSave) {
    Boot([] { RemoteConfig::dragonFrequencyNormal.SetValue(1000); });
    gm().SetGold(0);
    OpenRewardByTap();
    const double gain = reward()->gain;
    const double before = gm().Gold();
    game->Quit();
    game.reset();
    // Only the store, on the same folder: what the next run will find.
    HeadlessGame::Options o;
    o.dataDir = dir.path();
    o.boot = [](Scene& s) { s.CreateObject("Store")->AddComponent<SaveHandler>(); };
    game = std::make_unique<HeadlessGame>(o);
    EXPECT_DOUBLE_EQ(SaveHandler::GetSavedDouble("Gold", -1), before + gain);
}

TEST_F(DragonTest, TheVideoPaysFourTimesOnlyWhenWatched) {
    Boot([] { RemoteConfig::dragonFrequencyNormal.SetValue(1000); });
    gm().SetGold(0);
    const int diamondsBefore = gm().Diamonds();
    OpenRewardByTap();
    DragonRewardWindow* w = reward();

    TapUi(w->buttonAd);
    ASSERT_EQ(ads()->shown, std::vector<std::string>{"dragon"}) << "placement: its reward name";
    TapUi(w->buttonClaim);  // ignored while the video runs
    EXPECT_EQ(gm().Gold(), 0);
    ads()->Finish(false);
    RunSeconds(0.5);
    EXPECT_TRUE(w->isOpen) << "an unwatched video leaves the offer";
    EXPECT_EQ(gm().Gold(), 0);

    TapUi(w->buttonAd);
    ads()->Finish(true);
    RunSeconds(1);
    EXPECT_FALSE(w->isOpen);
    EXPECT_DOUBLE_EQ(gm().Gold(), 4 * w->gain);
    EXPECT_EQ(gm().Diamonds(), diamondsBefore + 4 * 2);
}

TEST_F(DragonTest, TheDiamondDragonPaysOnlyForAVideo) {
    Boot([] {
        RemoteConfig::dragonFrequencyNormal.SetValue(1000);
        RemoteConfig::dragonFrequencyDiamond.SetValue(1000);
    });
    DiamondDragonWindow* w = diamond();
    const int before = gm().Diamonds();
    for (bool watch : {false, true}) {
        TakeRewards();
        w->cooldownLeft = -1;
        gm().LastDragonSpawn = -1000;
        RunSeconds(4);
        ASSERT_TRUE(w->canTap);
        TapDragon(w);
        RunSeconds(1);
        ASSERT_TRUE(w->isOpen);
        EXPECT_EQ(w->diamonds->text(), "<sprite=1> 20") << "\"Diamond_Dragon_Diamond_Reward\"";
        if (watch) {
            w->TryAd();
            ads()->Finish(true);
        } else {
            game->PressBack();
        }
        RunSeconds(1);
        EXPECT_FALSE(w->isOpen);
        EXPECT_EQ(gm().Diamonds(), before + (watch ? 20 : 0)) << (watch ? "watched" : "closed");
    }
}

TEST_F(DragonTest, OffersLetPassAreReportedAsIgnored) {
    Boot([] { RemoteConfig::dragonFrequencyNormal.SetValue(1000); });
    RunSeconds(1);  // the journal comes up

    // The diamond dragon's window closed without its video.
    diamond()->cooldownLeft = -1;
    RunSeconds(4);
    ASSERT_TRUE(diamond()->canTap);
    TapDragon(diamond());
    RunSeconds(1);
    ASSERT_TRUE(diamond()->isOpen);
    TapUi(diamond()->buttonClose);
    RunSeconds(1);
    EXPECT_FALSE(diamond()->isOpen);
    EXPECT_EQ(Offers("IgnoredAd", "diamond_dragon"), 1);
    EXPECT_EQ(Offers("IgnoredPopup", "diamond_dragon"), 0) << "it was tapped";

    // The reward dragon's: the plain claim counts as declining the video.
    gm().LastDragonSpawn = -1000;
    OpenRewardByTap();
    TapUi(reward()->buttonClaim);
    RunSeconds(1);
    EXPECT_FALSE(reward()->isOpen);
    EXPECT_EQ(Offers("IgnoredAd", "dragon"), 1);

    // Flown by untapped: reported 13 s after take-off, once.
    gm().LastDragonSpawn = -1000;
    reward()->cooldownLeft = -1;
    RunSeconds(12.5);
    EXPECT_EQ(Offers("IgnoredPopup", "dragon"), 0) << "still in time";
    RunSeconds(1);
    EXPECT_EQ(Offers("IgnoredPopup", "dragon"), 1);
    RunSeconds(5);
    EXPECT_EQ(Offers("IgnoredPopup", "dragon"), 1);
}

// The red dragon's flight crosses the tax window's buttons in the battle band (the blue one
// flies above them). A tap on a button the player sees over the dragon is the button's, as
// everywhere UI lies over the battle: the button acts and the dragon flies on, still to be
// tapped.
TEST_F(DragonTest, ATapOnTheTaxButtonUnderAFlyingDragonIsTheButtons) {
    Boot();
    TaxManager* tax = TaxManager::Instance();
    ASSERT_NE(tax, nullptr);
    Button* collect = tax->collectButton.Get();
    ASSERT_NE(collect, nullptr);
    Camera* cam = MainCameraHandler::Instance()->GetComponent<Camera>();
    DragonRewardWindow* w = reward();
    ASSERT_TRUE(tax->Due()) << "a fresh save owes its first tax at once";
    TakeRewards();
    gm().LastDragonSpawn = -1000;
    w->cooldownLeft = -1;
    game->Step();
    ASSERT_TRUE(w->canTap);

    // Where the dragon first crosses either of the tax window's buttons.
    auto centre = [](Button* b) {
        auto* r = b->GetComponent<RectTransform>();
        const Rect rect = r->rect();
        return (r->canvas()->CanvasToScreen(nullptr) * r->toCanvas())
            .Apply({rect.x + rect.width / 2, rect.y + rect.height / 2});
    };
    Button* area = w->dragonButton.Get();
    ASSERT_NE(area, nullptr);
    bool over = false;
    Vector2 tapAt{};
    for (int f = 0; f < 20 * 60 && !over; ++f) {
        game->Step();
        for (Button* b : {collect, tax->adButton.Get()}) {
            if (!b || over) continue;
            const Vector2 c = centre(b);
            const Vector3 at = cam->ScreenToWorldPoint({c.x, c.y, 0});
            const Vector3 dragon = area->transform().position();
            over = std::fabs(at.x - dragon.x) < 1.0f && std::fabs(at.y - dragon.y) < 0.6f;
            tapAt = c;
        }
    }
    ASSERT_TRUE(over) << "the flight never crossed the tax window's buttons";

    const int queued = static_cast<int>(gm().mainPopupQueue.Count());
    const size_t watched = ads()->shown.size();
    game->Tap(tapAt);
    game->Step();
    EXPECT_TRUE(!tax->Due() || ads()->shown.size() > watched)
        << "the tap on the button neither collected nor asked for the video";
    EXPECT_TRUE(w->canTap) << "the dragon took the tap meant for the button";
    EXPECT_EQ(static_cast<int>(gm().mainPopupQueue.Count()), queued);
}

}  // namespace
}  // namespace km
