// A new player's first session through the real game, booted headless from the source tree's
// content on an empty data folder, the way the window starts it: the intro, the consent
// question answered with taps, the first workshop's taps where the hand points and the upgrade
// screen's step, level-ups earned in the battle, the card pick of the second workshop, a
// dragon tapped in the battle band. Then a restart from the same folder, which must show none
// of the once-only steps again, and the event journal, which must tell that session in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/GameBoot.h"
#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "presentation/AnimateUI.h"
#include "presentation/BattleCameras.h"
#include "services/AnalyticsManager.h"
#include "services/GDPRManager.h"
#include "services/IntroManager.h"
#include "services/RateUsScreen.h"
#include "support/GameGlobals.h"
#include "support/SourceContent.h"
#include "support/TempDir.h"
#include "tutorial/TappingHand.h"
#include "tutorial/Tutorial.h"
#include "workshop/HeroWorkshop.h"
#include "workshop/LevelableStat.h"
#include "workshop/SkinCards.h"
#include "workshop/StageUpgradeScreen.h"
#include "world/DragonRewardWindow.h"
#include "world/LevelUpScreen.h"
#include "world/WaveWinScreen.h"

namespace km {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kWorkshopTaps = 15;
// The once-only tutorial steps this session walks.
const char* const kSessionSteps[] = {"worker_boost",  "smith_boost", "hero_boost",
                                     "open_upgrades", "upgrade_dmg", "unlock_stage"};

TappingHand* HandOf(const std::string& step) {
    Tutorial* t = Tutorial::Instance();
    GameObject* hand = t ? t->HandOf(step) : nullptr;
    return hand ? hand->GetComponent<TappingHand>() : nullptr;
}

// The journal's lines, each parsed as the JSON object it must be.
std::vector<json> JournalLines(const fs::path& file) {
    std::vector<json> lines;
    if (!fs::exists(file)) return lines;
    std::istringstream in(test::ReadFile(file));
    for (std::string line; std::getline(in, line);) {
        json parsed = json::parse(line, nullptr, false);
        EXPECT_TRUE(parsed.is_object()) << "not a JSON object line: " << line;
        if (parsed.is_object()) lines.push_back(std::move(parsed));
    }
    return lines;
}

// The value of a named parameter of a journal line, or null.
json Parameter(const json& line, std::string_view name) {
    const json& params = line.value("parameters", json::array());
    if (params.is_array())
        for (const json& p : params)
            if (p.is_object() && p.value("name", "") == name) return p.value("value", json());
    return json();
}

class FirstSessionScenarioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::InstallSourceContent(); }
    void SetUp() override {
        test::InstallSourceContent();
        test::ResetGameGlobals();
        Screen::SetSize(540, 960);
    }
    void TearDown() override {
        game.reset();
        Time::SetTimeScale(1);
        test::ResetGameGlobals();
    }

    // A start of the game process on the data folder, from the intro scene the window opens
    // with; returns once the intro has handed over to the main screen.
    void Launch() {
        game.reset();
        test::ResetGameGlobals();
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.seed = 11;
        o.boot = [](Scene& s) { ASSERT_TRUE(BootScene(s, "scenes/intro")); };
        game = std::make_unique<HeadlessGame>(o);
        game->Step();
        IntroManager* intro = game->scene().FindComponent<IntroManager>();
        ASSERT_NE(intro, nullptr) << "the game starts with the intro";
        EXPECT_EQ(intro->nextScene, "scenes/main");
        const float delay = intro->loadDelay;
        RunSeconds(delay - 0.3);
        EXPECT_EQ(GameManager::Instance(), nullptr) << "the main screen waits for the delay";
        EXPECT_NE(game->scene().Find("Intro"), nullptr);
        RunSeconds(0.6);
        ASSERT_NE(GameManager::Instance(), nullptr) << "the intro handed over to the main screen";
        EXPECT_EQ(game->scene().Find("Intro"), nullptr) << "and went";
        // The reward dragon's game-time frequency is two minutes; a shorter remote value keeps
        // the wait for a flight short. Set once the main scene declared its values, it reaches
        // the window at its resync ten seconds in.
        RemoteConfig::dragonFrequencyNormal.SetValue(kDragonFrequency);
        RunSeconds(0.7);  // long enough for an opening screen to be fully open
    }
    void Close() {
        game->Quit();
        game.reset();
    }

    void RunSeconds(double s) { game->Step(std::max(1, static_cast<int>(s * 60 + 0.5))); }
    GameManager& gm() { return *GameManager::Instance(); }
    fs::path Journal() const { return dir / std::string(AnalyticsManager::kJournalFileName); }

    // A tap in the middle of a screen-space widget, where the player sees it.
    void TapUi(GameObject* target) {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->activeInHierarchy()) << target->name() << " is not shown";
        auto* rt = target->GetComponent<RectTransform>();
        ASSERT_NE(rt, nullptr) << target->name();
        const Rect r = rt->rect();
        game->Tap((rt->canvas()->CanvasToScreen(nullptr) * rt->toCanvas())
                      .Apply({r.x + r.width / 2, r.y + r.height / 2}));
    }
    void TapUi(Button* b) {
        ASSERT_NE(b, nullptr);
        TapUi(b->gameObject());
    }
    // Taps where the step's hand points, the way a player follows it.
    void TapTheHand(const std::string& step, int times = 1) {
        for (int i = 0; i < times; ++i) {
            TappingHand* hand = HandOf(step);
            ASSERT_NE(hand, nullptr) << step << ": no hand after " << i << " taps";
            ASSERT_TRUE(hand->PictureShown()) << step << ": the hand is not shown";
            Vector2 at;
            ASSERT_TRUE(hand->TargetScreenPoint(at)) << step << ": its button cannot be tapped";
            game->Tap(at);
        }
    }
    // Steps until `done` holds, at most `limit` seconds of frames; false when it never did.
    template <class F>
    bool RunUntil(F done, double limit) {
        for (int f = 0; f < static_cast<int>(limit * 60); ++f) {
            if (done()) return true;
            game->Step();
        }
        return done();
    }
    // Whatever the battle brought meanwhile (a level's or a wave's reward, and the rate-us
    // offer the fifth level-up makes) is answered with a tap, so nothing covers the screen;
    // answering one may let the next through the pop-up queue.
    void AnswerTheBattlesWindows() {
        for (int i = 0; i < 10; ++i) {
            AnimateUI* open = nullptr;
            Button* answer = nullptr;
            for (RewardWindow* w : {static_cast<RewardWindow*>(LevelUpScreen::Instance()),
                                    static_cast<RewardWindow*>(WaveWinScreen::Instance())})
                if (w && w->isOpen) open = w, answer = w->buttonClaim.Get();
            if (RateUsScreen* rate = RateUsScreen::Instance(); rate && rate->isOpen)
                open = rate, answer = rate->closeButton.Get();
            if (!open) return;
            RunSeconds(1.2);  // fully open, its buttons awake
            TapUi(answer);
            RunSeconds(0.5);  // levels that came together open one after the other
        }
    }
    bool ConsentOpen() {
        GDPRManager* g = GDPRManager::Instance();
        return g && g->screens.at(0).Get() && g->screens.at(0).Get()->isOpen;
    }
    template <class T>
    T* Find() {
        return game->scene().FindComponent<T>();
    }

    static constexpr float kDragonFrequency = 30;
    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
};

TEST_F(FirstSessionScenarioTest, ANewPlayersFirstSessionThenARestartThatShowsNoOnceOnlyStepAgain) {
    // ---------------- a first launch on an empty folder: the intro ----------------
    ASSERT_TRUE(fs::is_empty(dir.path()));
    Launch();

    // ---------------- the consent question, answered with a tap ----------------
    GDPRManager* consent = GDPRManager::Instance();
    ASSERT_NE(consent, nullptr);
    ASSERT_TRUE(ConsentOpen()) << "a first launch asks before anything else";
    EXPECT_TRUE(AnimateUI::IsSoleOpen(GDPRManager::kConsentCategory));
    EXPECT_FALSE(GDPRManager::InitialSet());
    RunSeconds(1);
    EXPECT_TRUE(JournalLines(Journal()).empty()) << "nothing is recorded before the answer";
    Transform* allowAll = consent->gameObject()->transform().Find("Screen/Window/Buttons/AllowAll");
    ASSERT_NE(allowAll, nullptr);
    TapUi(allowAll->gameObject());
    game->Step(2);
    EXPECT_TRUE(GDPRManager::InitialSet());
    EXPECT_TRUE(GDPRManager::AllowAnalytics());
    EXPECT_TRUE(GDPRManager::AllowPersonalAds());
    EXPECT_FALSE(ConsentOpen());
    RunSeconds(1);  // the services start at their next look at the answer
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f) << "the battle runs again";

    // ---------------- the first workshop: worker, smith, door ----------------
    ASSERT_NE(Tutorial::Instance(), nullptr);
    ASSERT_GE(HeroWorkshop::Count(), 2);
    HeroWorkshop* first = HeroWorkshop::At(0);
    for (const char* step : {"worker_boost", "smith_boost", "hero_boost"}) {
        SCOPED_TRACE(step);
        TapTheHand(step, kWorkshopTaps);
        game->Step();
        EXPECT_EQ(HandOf(step), nullptr) << "the last tap took the hand away";
        EXPECT_TRUE(Tutorial::FinishedTutorial(step));
    }

    // ---------------- a level-up earned in the battle ----------------
    // Played from nothing, without an upgrade: the first wave's kills bring the level in about
    // three minutes of game time.
    ASSERT_EQ(gm().Level(), 1);
    LevelUpScreen* levelUp = LevelUpScreen::Instance();
    ASSERT_NE(levelUp, nullptr);
    ASSERT_TRUE(RunUntil([&] { return levelUp->isOpen; }, 600))
        << "no level-up from the battle; XP " << gm().XP() << ", level " << gm().Level();
    EXPECT_EQ(gm().Level(), 2);
    RunSeconds(1.2);  // fully open
    const double goldBefore = gm().Gold();
    TapUi(levelUp->buttonClaim.Get());
    RunSeconds(0.5);
    EXPECT_FALSE(levelUp->isOpen) << "the tap claimed the level's reward";
    EXPECT_TRUE(levelUp->claimed);
    EXPECT_GT(gm().Gold(), goldBefore);
    RunSeconds(1);

    // ---------------- the upgrade screen's step ----------------
    // The hand comes once the battle's gold pays for the first workshop's next level.
    ASSERT_TRUE(RunUntil(
        [&] {
            AnswerTheBattlesWindows();
            TappingHand* hand = HandOf("open_upgrades");
            return hand && hand->PictureShown();
        },
        120))
        << "no upgrade step; gold " << gm().Gold();
    TapTheHand("open_upgrades");
    StageUpgradeScreen* upgrades = StageUpgradeScreen::Get(game->scene());
    ASSERT_NE(upgrades, nullptr);
    EXPECT_TRUE(upgrades->isOpen) << "the tap opened the upgrade screen";
    RunSeconds(0.7);  // the damage row's hand waits for the screen to open
    const int damageBefore = first->damageLevel->Level();
    TapTheHand("upgrade_dmg");
    game->Step();
    EXPECT_EQ(first->damageLevel->Level(), damageBefore + 1) << "the tap bought a damage level";
    EXPECT_TRUE(Tutorial::FinishedTutorial("open_upgrades"));
    EXPECT_TRUE(Tutorial::FinishedTutorial("upgrade_dmg"));
    // The battle's next level may have come over the screen meanwhile.
    AnswerTheBattlesWindows();
    TapUi(upgrades->closeButton.Get());
    RunSeconds(0.5);
    EXPECT_FALSE(upgrades->isOpen) << "its close button closed the upgrade screen";

    // ---------------- the card pick of the second workshop ----------------
    // The battle plays on to level 5, each level's window claimed with a tap. Unattended, with
    // one damage level bought, its heroes would need many minutes of game time for those
    // levels: the experience is given instead, and the levels still come one a frame, each
    // with its window.
    HeroWorkshop* second = HeroWorkshop::At(1);
    ASSERT_EQ(second->info.unlockLevel, 5);
    gm().AddXP(static_cast<float>((5 - gm().Level()) * GameManager::XPPerLevel) - gm().XP());
    bool handWhileLocked = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            AnswerTheBattlesWindows();
            handWhileLocked |= gm().Level() < 5 && HandOf("unlock_stage");
            return gm().Level() >= 5;
        },
        600))
        << "level " << gm().Level();
    EXPECT_FALSE(handWhileLocked) << "no hand on the door below level 5";
    AnswerTheBattlesWindows();
    game->Step(2);
    TapTheHand("unlock_stage");
    game->Step();
    EXPECT_TRUE(Tutorial::FinishedTutorial("unlock_stage"));
    CardSelectorScreen* cards = CardSelectorScreen::Instance();
    ASSERT_NE(cards, nullptr) << "the tap on the door deals the cards";
    EXPECT_TRUE(cards->isOpen);
    RunSeconds(0.8);  // the deal lands and the pick controls open
    ASSERT_TRUE(cards->interactive);
    ASSERT_EQ(cards->cards.size(), static_cast<size_t>(CardSelectorScreen::kDeal));
    SkinPickCard* picked = cards->cards[1].Get();
    ASSERT_NE(picked, nullptr);
    HeroSkinManager::HeroSkin* look = picked->Skin;
    TapUi(picked->gameObject());
    EXPECT_EQ(cards->selectedCard.Get(), picked);
    RunSeconds(1.5);
    EXPECT_TRUE(picked->FaceUp()) << "the picked card turned";
    EXPECT_TRUE(picked->selected);
    TapUi(cards->claimTap.Get());
    RunSeconds(0.5);
    EXPECT_FALSE(cards->isOpen);
    EXPECT_TRUE(second->fullyWorking) << "the claim unlocks the workshop";
    EXPECT_EQ(second->Bought->Level(), 1);
    EXPECT_EQ(second->Skin(), look) << "with the picked look";
    RunSeconds(3);  // the new hero's celebration comes and goes
    EXPECT_EQ(second->Skin(), look);

    // ---------------- a dragon tapped in the battle band ----------------
    DragonRewardWindow* dragon = Find<DragonRewardWindow>();
    ASSERT_NE(dragon, nullptr);
    EXPECT_FLOAT_EQ(dragon->Frequency(), kDragonFrequency);
    // The dragon crosses the band in a few seconds; it is tapped once it is well on screen,
    // with nothing over it.
    Camera* battle = MainCameraHandler::Instance()->GetComponent<Camera>();
    auto dragonOnScreen = [&] {
        const Vector3 p = battle->WorldToScreenPoint(dragon->dragonButton->transform().position());
        return Vector2{p.x, p.y};
    };
    // On screen, and not under a button of the battle screen (the tax collector's sits in
    // the band): where the player sees the dragon itself.
    auto inView = [&](Vector2 p) {
        if (p.x < 0.1f * Screen::width() || p.x > 0.9f * Screen::width() || p.y < 0 ||
            p.y > Screen::height())
            return false;
        Graphic* top = EventSystem::Raycast(game->scene(), p);
        for (GameObject* g = top ? top->gameObject() : nullptr; g; g = g->parent())
            if (g == dragon->dragonButton->gameObject()) return true;
        return false;
    };
    ASSERT_TRUE(RunUntil(
        [&] {
            AnswerTheBattlesWindows();
            return dragon->canTap && inView(dragonOnScreen());
        },
        2 * kDragonFrequency + 30))
        << "no dragon flew into view; cooldown left " << dragon->cooldownLeft;
    game->Tap(dragonOnScreen());
    EXPECT_FALSE(dragon->canTap) << "the tap reached the dragon";
    RunSeconds(1);
    ASSERT_TRUE(dragon->isOpen) << "the tap on the dragon opened its window";
    const double beforeDragon = gm().Gold();
    TapUi(dragon->buttonClaim.Get());
    RunSeconds(1);
    EXPECT_FALSE(dragon->isOpen);
    EXPECT_TRUE(dragon->claimed);
    EXPECT_GT(gm().Gold(), beforeDragon);

    // ---------------- the journal of the session ----------------
    const std::vector<json> session = JournalLines(Journal());
    ASSERT_FALSE(session.empty());
    // The events the session must have produced, in the order they happened; other lines may
    // lie between them.
    struct Expected {
        const char* service;
        const char* event;
        const char* type = nullptr;        // an ad offer's placement
        const char* engagement = nullptr;  // and what the player did with it
    };
    const Expected expected[] = {
        // The start the consent let through.
        {"game_analytics", "init"},
        {"attribution", "init"},
        {"social", "activate_app"},
        {"analytics", "tutorial_stage_workshop"},
        {"analytics", "first_level_completed"},
        {"analytics", "level_up"},
        {"analytics", "ad_offer", "levelup", "IgnoredAd"},  // claimed without the video
        {"analytics", "completed_level_5"},
        {"attribution", "af_level_5"},
        {"analytics", "ad_offer", "pick_again", "IgnoredAd"},  // claimed without a re-pick
        {"analytics", "warrior_unlocked"},
        {"analytics", "first_warrior_unlocked"},
        {"analytics", "ad_offer", "dragon", "IgnoredAd"},
    };
    size_t atLine = 0;
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::string(e.service) + " " + e.event + " " + (e.type ? e.type : ""));
        bool found = false;
        for (; atLine < session.size() && !found; ++atLine) {
            const json& line = session[atLine];
            found = line.value("service", "") == e.service && line.value("event", "") == e.event &&
                    (!e.type || Parameter(line, "type") == e.type) &&
                    (!e.engagement || Parameter(line, "engagement") == e.engagement);
        }
        ASSERT_TRUE(found) << "missing or out of order; the journal:\n"
                           << [&] {
                                  std::string all;
                                  for (const json& l : session) all += l.dump() + "\n";
                                  return all;
                              }();
    }
    // The first line is the consent-gated start itself: nothing went before it.
    EXPECT_EQ(session.front().value("service", ""), "game_analytics");
    EXPECT_EQ(session.front().value("event", ""), "init");
    const auto firstLevelUp = std::find_if(session.begin(), session.end(), [](const json& l) {
        return l.value("event", "") == "level_up";
    });
    ASSERT_NE(firstLevelUp, session.end());
    EXPECT_EQ(Parameter(*firstLevelUp, "level"), 2) << "the level the battle earned first";
    auto count = [](const std::vector<json>& lines, std::string_view event) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const json& l) { return l.value("event", "") == event; });
    };
    EXPECT_EQ(count(session, "tutorial_stage_workshop"), 1);
    EXPECT_EQ(count(session, "first_warrior_unlocked"), 1);
    // The main screen has no ground to tap: its step was passed over, so its stage was not
    // walked and must not be reported.
    EXPECT_FALSE(Tutorial::FinishedTutorial("ground_tap"));
    EXPECT_EQ(count(session, "tutorial_stage_tap_arrows"), 0);

    // ---------------- closed, and started again from the same folder ----------------
    const int levelAtClose = gm().Level();
    Close();
    // The intro itself plays on every start (Launch walks it again); what it led to once, the
    // consent question, does not come back.
    Launch();
    EXPECT_EQ(gm().Level(), levelAtClose) << "the run came back as it was left";
    EXPECT_FALSE(ConsentOpen()) << "answered once, not asked again";
    EXPECT_FALSE(AnimateUI::IsSoleOpen(GDPRManager::kConsentCategory));
    EXPECT_TRUE(GDPRManager::AllowAnalytics());
    RunSeconds(2);
    EXPECT_FALSE(ConsentOpen());
    ASSERT_NE(Tutorial::Instance(), nullptr);
    gm().SetGold(std::max(gm().Gold(), 1e5));  // what would offer the upgrade step again
    RunSeconds(1);
    for (const char* step : kSessionSteps) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(Tutorial::FinishedTutorial(step)) << "the marker came back from the save";
        EXPECT_FALSE(Tutorial::Instance()->IsShown(step));
        EXPECT_EQ(HandOf(step), nullptr) << "no hand for a finished step";
    }
    EXPECT_TRUE(HeroWorkshop::At(1)->fullyWorking);
    EXPECT_EQ(CardSelectorScreen::Instance() ? CardSelectorScreen::Instance()->isOpen : false,
              false)
        << "a claimed pick is not dealt again";

    const std::vector<json> both = JournalLines(Journal());
    ASSERT_GE(both.size(), session.size());
    const std::vector<json> restart(both.begin() + static_cast<long>(session.size()), both.end());
    EXPECT_EQ(count(restart, "init"), 2) << "the second start goes out at once, answered";
    EXPECT_EQ(count(restart, "tutorial_stage_workshop"), 0) << "once per save";
    EXPECT_EQ(count(restart, "first_warrior_unlocked"), 0);
    EXPECT_EQ(count(restart, "first_level_completed"), 0);
}

}  // namespace
}  // namespace km
