// The reward windows of the game state's screen layer, built from the real content: the
// level-up and wave-win payouts on the reward scale, the video's four times, every opening
// paid once whatever the taps and the video do, coins flying to the top bar and pulsing it,
// the hourly tax and the offline bonus on the wall clock.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../services/StandInAdManager.h"
#include "battle/Wave.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Application.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"
#include "workshop/OfflineBonus.h"
#include "workshop/TaxManager.h"
#include "world/CoinSpam.h"
#include "world/FlyingCoin.h"
#include "world/LevelBarCoin.h"
#include "world/LevelUpScreen.h"
#include "world/WaveWinScreen.h"

namespace km {
namespace {

constexpr double kScale = 1000;  // the reward scale of every test: BaseGoldAmount 1000

// The part of the source tree's content these windows are built from, copied aside so a
// half-made template of another screen cannot keep them from loading.
// Loaded once, installed for every suite that asks: other suites of this program install
// the whole content in between.
void LoadRewardContent() {
    // Static, because later calls read the layer file from this folder again.
    static test::TempDir copy;
    static std::shared_ptr<ContentLibrary> library;
    namespace fs = std::filesystem;
    // The collision layers are loaded apart from the library, so installing the kept library is
    // not enough: the layers have to be read again as well.
    if (library) {
        std::vector<std::string> errors;
        PhysicsLayers::LoadFile(copy.path() / "physics" / "layers.json", errors);
        ContentLibrary::Set(library);
        return;
    }
    const fs::path root = fs::path(KETTLEMARK_SOURCE_DIR) / "content";
    // Relative paths are kept, so the copy has the layout of the content folder. The parent is
    // created first because fs::copy does not make missing parents; the recursive option matters
    // for the folders and does nothing for the single file.
    for (const char* part : {"physics", "templates/rewards", "templates/panels", "templates/ui",
                             "templates/game_state.json"}) {
        fs::create_directories((copy.path() / part).parent_path());
        fs::copy(root / part, copy.path() / part, fs::copy_options::recursive);
    }
    std::vector<std::string> errors;
    PhysicsLayers::LoadFile(copy.path() / "physics" / "layers.json", errors);
    library = std::make_shared<ContentLibrary>();
    library->LoadFolder(copy.path(), errors);
    // Non-fatal, so one run reports each load error and the library is still installed.
    for (auto& e : errors) ADD_FAILURE() << e;
    ContentLibrary::Set(library);
}

// Coins still in flight. One that is already being destroyed is left out, so a landed coin is not
// counted while its object waits to go.
std::vector<FlyingCoin*> Flying(Scene& scene) {
    std::vector<FlyingCoin*> all;
    scene.FindComponents(all);
    std::erase_if(all, [](FlyingCoin* c) { return c->gameObject()->IsDestroying(); });
    return all;
}

// The store, the timeouts and the game state with its screen layer, on a fixed wall clock.
class RewardsTest : public ::testing::Test {
protected:
    // Once per suite is enough: googletest finishes one suite before it starts the next, so no
    // other suite can swap the library between two of these tests.
    static void SetUpTestSuite() { LoadRewardContent(); }
    void SetUp() override {
        Screen::SetSize(540, 960);
        Boot();
    }
    void TearDown() override { game.reset(); }

    // Can be called again within a test. The old game goes first, so that its teardown cannot
    // write into the globals after they are reset.
    void Boot(bool withAds = true) {
        game.reset();
        test::ResetGameGlobals();
        // Must follow the reset, which fills this table with zeros; the tests' expected amounts
        // are worked out from this scale.
        GameManager::GoldOnLevel.fill(kScale);
        HeadlessGame::Options o;
        o.dataDir = dir->path();
        o.seed = 5;
        o.wallClock = now;
        o.boot = [withAds](Scene& s) {
            ContentLibrary& content = ContentLibrary::Get();
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            // Videos are asked for only with a connection checker, where the game has one;
            // with no endpoint set it finds the connection there.
            if (const ComponentRegistry::Entry* checker =
                    ComponentRegistry::Find("InternetConnectionChecker"))
                services->AddComponent(checker->create(), checker->group);
            s.CreateObject("EventSystem")->AddComponent<EventSystem>();
            if (withAds) s.CreateObject("Ads")->AddComponent<test::StandInAdManager>();
            // A failed ASSERT returns from this lambda only. The game is still constructed and the
            // test goes on with the failure recorded.
            ASSERT_TRUE(content.Instantiate(s, "game_state", {}, {}, nullptr));
        };
        game = std::make_unique<HeadlessGame>(o);
        game->Step();
    }
    // Whole frames at 60 a second, rounded to the nearest: 0.45 s is 27 frames. Without the added
    // half, a product a hair below a whole number would lose a frame.
    void RunSeconds(double s) { game->Step(static_cast<int>(s * 60 + 0.5)); }
    // Needs a live game manager, so it must not be called between a quit and the next boot.
    GameManager& gm() { return *GameManager::Instance(); }
    // Looked up on each call, since every boot with ads creates a new manager. Null when the scene
    // has none.
    test::StandInAdManager* ads() {
        std::vector<test::StandInAdManager*> all;
        game->scene().FindComponents(all);
        return all.empty() ? nullptr : all.front();
    }
    // A missing label gives a text that fails the comparison readably instead of crashing the
    // test.
    std::string LabelOf(const Ref<Text>& t) { return t.Get() ? t.Get()->text() : "<none>"; }

    // A tap through the input layer at the middle of the button, where the screen shows it.
    void Tap(Button* button) {
        // Leaves Tap only, not the calling test.
        ASSERT_NE(button, nullptr);
        auto* r = button->GetComponent<RectTransform>();
        Rect rect = r->rect();
        // Read right to left: from the button's own space to its canvas, then to the screen. The
        // middle is taken from the rect's corner and size, because the local origin need not be
        // the centre.
        Affine2 map = r->canvas()->CanvasToScreen(nullptr) * r->toCanvas();
        Vector2 mid = map.Apply(Vector2{rect.x + rect.width / 2, rect.y + rect.height / 2});
        game->Tap(mid);
    }

    // Opens the level-up window the way a level-up does and lets it finish opening.
    LevelUpScreen& OpenLevelUp() {
        gm().SetXP(GameManager::XPPerLevel);
        game->Step();
        RunSeconds(1.2);  // opened, and the video button awake after its second
        LevelUpScreen* s = LevelUpScreen::Instance();
        // An ASSERT cannot be used here, as it needs a function that returns void.
        EXPECT_TRUE(s && s->isOpen);
        return *s;
    }

    // Held by pointer so that a test can swap in an empty folder. Declared before the game, so the
    // folder outlives it at destruction.
    std::unique_ptr<test::TempDir> dir = std::make_unique<test::TempDir>();
    // Read when a game boots, so a change to it takes effect at the next Boot.
    DateTime now = DateTime::FromCivil(2026, 3, 2, 10, 0, 0);
    std::unique_ptr<HeadlessGame> game;
};

// ---- level-up ----

TEST_F(RewardsTest, LevelUpOpensThroughTheQueueAndPaysItsRangeOnce) {
    LevelUpScreen& s = OpenLevelUp();
    EXPECT_EQ(gm().Level(), 2);
    EXPECT_TRUE(gm().pauseLevel);
    EXPECT_TRUE(gm().mainPopupQueue.eventRunning());
    // The gain lies between 0.59 and 0.65 of the reward scale. Later checks compare with the gain
    // actually drawn.
    EXPECT_GE(s.gain, 590);
    EXPECT_LT(s.gain, 650);
    EXPECT_EQ(s.diamondGain, 2);
    EXPECT_EQ(LabelOf(s.coins), "<sprite=0> " + Utils::FormatAmount(s.gain, 5, true));
    EXPECT_EQ(LabelOf(s.diamonds), "<sprite=1> 2");

    const double sum = gm().SumGold();
    Tap(s.buttonClaim.Get());
    Tap(s.buttonClaim.Get());  // a double tap lands on a closing window
    EXPECT_DOUBLE_EQ(gm().Gold(), s.gain);
    EXPECT_EQ(gm().Diamonds(), 2);
    EXPECT_EQ(gm().SumGold(), sum) << "rewards do not count to lifetime gold";
    EXPECT_FALSE(s.isOpen);
    EXPECT_FALSE(gm().pauseLevel);
    // The claim releases the level pause at once, but the queue event ends only when the window
    // has finished closing, hence the extra second.
    RunSeconds(1);
    EXPECT_FALSE(gm().mainPopupQueue.eventRunning()) << "the closed window ends its queue event";
}

TEST_F(RewardsTest, LevelUpVideoPaysFourTimesOnlyWhenWatchedAndIgnoresTapsMeanwhile) {
    struct Case {
        const char* name;
        bool available;
        int outcome;  // 1 watched, 0 not to the end, -1 no video at all
        double goldTimesGain;
        int diamonds;
    };
    // The plain reward is 2 diamonds, so a watched video gives 4 x 2 = 8. Closing the video early
    // forfeits even the plain reward, while a refused video costs the player nothing.
    const Case cases[] = {
        {"watched", true, 1, 4, 8},
        {"closed early", true, 0, 0, 0},
        {"refused: the close pays the plain reward", false, -1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The game is destroyed before its folder is replaced. The empty folder starts each case
        // at zero gold, so the totals below belong to this case alone.
        game.reset();
        dir = std::make_unique<test::TempDir>();
        Boot();
        // Set after the boot, because the manager belongs to the new scene, and before the tap
        // that asks for a video.
        ads()->available = c.available;
        LevelUpScreen& s = OpenLevelUp();
        const double gain = s.gain;
        Tap(s.buttonAd.Get());
        EXPECT_FALSE(s.isOpen) << "the window closes at once";
        EXPECT_FALSE(gm().pauseLevel);
        if (c.outcome >= 0) {
            EXPECT_EQ(gm().Gold(), 0) << "nothing is paid while the video runs";
            // Called directly, because the window has closed and a tap would no longer test the
            // handlers themselves.
            s.Claim();
            s.TryAd();
            EXPECT_EQ(ads()->shown.size(), 1u) << "taps during the video ask for nothing";
            ads()->Finish(c.outcome == 1);
            ads()->Finish(true);  // nothing more is running: no second outcome
        }
        // In the refused case no Finish was called: the payment came with the tap itself.
        EXPECT_DOUBLE_EQ(gm().Gold(), c.goldTimesGain * gain);
        EXPECT_EQ(gm().Diamonds(), c.diamonds);
        if (c.diamonds > 0) {
            EXPECT_GE(Flying(game->scene()).size(), static_cast<size_t>(c.diamonds));
        }
    }
}

TEST_F(RewardsTest, LevelUpBackKeyPaysThePlainRewardAndAQuitPaysAnOpenOne) {
    LevelUpScreen& s = OpenLevelUp();
    game->PressBack();
    EXPECT_FALSE(s.isOpen);
    EXPECT_DOUBLE_EQ(gm().Gold(), s.gain);
    EXPECT_FALSE(gm().pauseLevel);

    RunSeconds(1);
    // The gain is copied out, not the reference kept, because the window does not survive the quit
    // below.
    const double second = OpenLevelUp().gain;
    const double before = gm().Gold();
    game->Quit();
    // The game manager is gone with the quit; the store still holds what it was left.
    EXPECT_DOUBLE_EQ(SaveHandler::GetSavedDouble("Gold", -1), before + second)
        << "an open window pays at quit";
    // The boot resets the store's state in memory, so the amount found afterwards has to come from
    // disk.
    Boot();
    EXPECT_DOUBLE_EQ(gm().Gold(), before + second) << "and that payment is in the file";
}

TEST_F(RewardsTest, TwoLevelUpsShowOneAfterTheOther) {
    gm().SetXP(GameManager::XPPerLevel);
    game->Step();
    // The same XP value again: it yields another level only because the first level-up has used up
    // what was there.
    gm().SetXP(GameManager::XPPerLevel);
    game->Step();
    EXPECT_EQ(gm().Level(), 3);
    LevelUpScreen* s = LevelUpScreen::Instance();
    RunSeconds(1.2);
    // Both level-ups use the same window object, whose gain is replaced when the second one opens.
    const double first = s->gain;
    s->Claim();
    RunSeconds(1);
    ASSERT_TRUE(s->isOpen) << "the second level-up waited for the first window";
    // The flag has to be cleared on reopening, or the second claim would be taken for a repeat and
    // pay nothing.
    EXPECT_FALSE(s->claimed);
    s->Claim();
    EXPECT_DOUBLE_EQ(gm().Gold(), first + s->gain);
}

// ---- wave won ----

TEST_F(RewardsTest, WaveWinShowsTheWaveAndPaysItsRangeOnce) {
    WaveWinScreen* s = WaveWinScreen::Instance();
    ASSERT_NE(s, nullptr);
    // A wave made by hand, with no battle behind it: the kills shown are the sum of the mob
    // counts, 7 + 5 = 12.
    Wave wave;
    wave.mobs.resize(2);
    wave.mobs[0].count = 7;
    wave.mobs[1].count = 5;
    s->OpenForWave(wave);
    RunSeconds(0.5);
    EXPECT_TRUE(s->isOpen);
    EXPECT_EQ(LabelOf(s->killsDisplay), "12");
    EXPECT_GE(s->gain, 20);
    EXPECT_LT(s->gain, 130);
    EXPECT_EQ(s->diamondGain, 5);
    EXPECT_EQ(LabelOf(s->diamondsDisplay), "<sprite=1> 5");

    Tap(s->buttonAd.Get());
    // The second tap must not ask for another video, which the single entry in the list below
    // proves.
    Tap(s->buttonAd.Get());
    EXPECT_EQ(ads()->shown, std::vector<std::string>{"wave_complete"});
    ads()->Finish(true);
    EXPECT_DOUBLE_EQ(gm().Gold(), 4 * s->gain);
    EXPECT_EQ(gm().Diamonds(), 20);
    // The payout came from the video, so a late claim must add nothing to the fourfold amount.
    s->Claim();
    EXPECT_DOUBLE_EQ(gm().Gold(), 4 * s->gain) << "paid once";
}

// ---- flights ----

TEST_F(RewardsTest, CoinsFlyToTheTopBarAndEachLandingSwellsTheIcon) {
    LevelBarCoin* pulser = FlyingCoin::DefaultPulser();
    ASSERT_NE(pulser, nullptr) << "the top bar's coin icon is a pulser";
    const Vector3 target = *FlyingCoin::OverlayTarget();
    // The upper bound is exclusive, so 20 and 25 give 20 to 24 coins. Equal bounds are the
    // exception and give that very number.
    const int n = CoinSpam::Burst({0, 0, 0}, target, pulser, 20, 25, 1, false);
    EXPECT_GE(n, 20);
    EXPECT_LT(n, 25);
    EXPECT_EQ(CoinSpam::Burst({0, 0, 0}, target, pulser, 5, 5, 1, false), 5)
        << "equal bounds: exactly";
    EXPECT_EQ(Flying(game->scene()).size(), static_cast<size_t>(n + 5));
    for (FlyingCoin* c : Flying(game->scene()))
        EXPECT_NE(c->gameObject()->GetComponentInParent<Canvas>(), nullptr)
            << "a coin outside a canvas is not drawn";

    // This is 27 frames. With length 1 a flight takes 0.5 to 1.5 s, so even the shortest is still
    // in the air.
    RunSeconds(0.45);
    EXPECT_EQ(pulser->arrivals(), 0) << "no coin lands before half its length";
    float largest = 1;
    // 27 + 70 = 97 frames, about 1.62 s, which is past the longest flight. The scale is sampled on
    // each frame because the swelling is brief and would be missed by one look at the end.
    for (int frame = 0; frame < 70; ++frame) {
        game->Step();
        largest = std::max(largest, pulser->gameObject()->transform().localScale().x);
    }
    EXPECT_EQ(pulser->arrivals(), n + 5) << "every coin lands within 1.5 s";
    EXPECT_TRUE(Flying(game->scene()).empty());
    EXPECT_GT(largest, 1.2f) << "the icon swelled";
    RunSeconds(0.3);
    EXPECT_NEAR(pulser->gameObject()->transform().localScale().x, 1, 1e-4) << "and shrank back";

    Utils::SetShuttingDown(true);
    EXPECT_EQ(CoinSpam::Burst({0, 0, 0}, target, pulser, 5, 5, 1, false), 0)
        << "none while shutting down";
    // The flag is static and not part of the scene, so it is put back by hand.
    Utils::SetShuttingDown(false);
}

TEST_F(RewardsTest, AScreenPointMapsIntoTheSpaceCoinsFlyIn) {
    GameObject* icon = FlyingCoin::CoinIcon();
    ASSERT_NE(icon, nullptr);
    auto* r = icon->GetComponent<RectTransform>();
    // A round trip: the icon's local origin goes to the screen through the layout's own maps, and
    // the function under test must bring it back to the icon's position in the scene.
    const Vector2 screen = (r->canvas()->CanvasToScreen(nullptr) * r->toCanvas()).Apply({0, 0});
    std::optional<Vector3> p = FlyingCoin::FlightPointFromScreen(screen);
    ASSERT_TRUE(p);
    const Vector3 at = icon->transform().position();
    EXPECT_NEAR(p->x, at.x, 0.01f);
    EXPECT_NEAR(p->y, at.y, 0.01f);
}

TEST_F(RewardsTest, AFlightBowsAndEndsAtItsDestination) {
    GameObject* g = game->scene().CreateObject("coin");
    g->transform().SetPosition({1, 2, 0});
    FlyingCoin* c = g->AddComponent<FlyingCoin>();
    c->Init({11, 12, 0}, nullptr, 1);
    EXPECT_GE(c->time, 0.5f);
    EXPECT_LE(c->time, 1.5f);
    // The sideways bow may go either way, so only its size is checked.
    const float ax = std::abs(c->sineScale.x);
    EXPECT_GE(ax, 2);
    EXPECT_LE(ax, 4);
    auto near = [](Vector3 a, Vector3 b) {
        return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f;
    };
    const Vector3 o = c->origin, d = c->destination, s = c->sineScale;
    // The flight starts beside its origin, not on it. With origin x 1, destination x 11 and a
    // sideways scale of 2, x is 1.5 at the start, then 0.75 * 0.5 + 0.25 * 11 = 3.125 at half
    // time, and 11 at the end. Halfway through its time the coin has covered a quarter of the way,
    // so it speeds up towards the target.
    EXPECT_TRUE(near(c->PositionAt(0), o + Vector3{0.25f * s.x, 0, 0}));
    EXPECT_TRUE(near(c->PositionAt(0.5f), 0.75f * (o + Vector3{-0.25f * s.x, s.y, 0}) + 0.25f * d));
    EXPECT_TRUE(near(c->PositionAt(1), d));
}

// ---- tax ----

TEST_F(RewardsTest, TaxIsDueAtOnceOnAFreshSaveThenHourly) {
    TaxManager* tax = TaxManager::Instance();
    ASSERT_NE(tax, nullptr);
    game->Step();
    ASSERT_TRUE(tax->Due());
    // 50 plus three percent of 1000, so about 80. The float literal is needed: 0.03f differs from
    // 0.03 by enough to fail a comparison this strict.
    EXPECT_DOUBLE_EQ(tax->amount, 50 + 0.03f * kScale);
    EXPECT_EQ(LabelOf(tax->amountDisplay),
              "<sprite=0> " + Utils::FormatAmount(tax->amount, 5, true));
    const double due = tax->amount;
    Tap(tax->collectButton.Get());
    // Called directly after the tap, to show that collecting twice in one period pays once.
    tax->Collect();
    EXPECT_DOUBLE_EQ(gm().Gold(), due) << "collected once";
    EXPECT_EQ(gm().SumGold(), 0);
    EXPECT_FALSE(tax->Due());

    game->AdvanceWallClock(59 * 60);
    game->Step();
    EXPECT_FALSE(tax->Due());
    EXPECT_NEAR(tax->SecondsUntilDue(), 60, 1);
    // 59 minutes and 61 seconds make 3601 s, one second past the hour.
    game->AdvanceWallClock(61);
    game->Step();
    ASSERT_TRUE(tax->Due());

    // The repeated request and the collect are both made while the video is pending, and neither
    // may pay.
    tax->TryAd();
    tax->TryAd();
    tax->Collect();
    EXPECT_DOUBLE_EQ(gm().Gold(), due) << "nothing while the video runs";
    // Unlike the level-up window, an unfinished video here still pays the plain amount, bringing
    // the total to two taxes.
    ads()->Finish(false);
    EXPECT_DOUBLE_EQ(gm().Gold(), 2 * due) << "a video not watched to the end still pays the tax";
    game->AdvanceWallClock(3601);
    game->Step();
    tax->TryAd();
    ads()->Finish(true);
    // The two taxes paid before plus four for the watched video.
    EXPECT_DOUBLE_EQ(gm().Gold(), 6 * due) << "a watched one four times";
}

TEST_F(RewardsTest, TaxSurvivesAClockSetBackAndADamagedStamp) {
    TaxManager* tax = TaxManager::Instance();
    game->Step();
    tax->Collect();
    // The tax was collected at the original time, so it is next due an hour after that. Seen from
    // 30 minutes earlier, the wait is 90 minutes.
    game->AdvanceWallClock(-30 * 60);
    game->Step();
    EXPECT_FALSE(tax->Due());
    EXPECT_NEAR(tax->SecondsUntilDue(), 90 * 60, 1) << "a clock set back shows the longer wait";
    // Ten more days back would make the wait over ten days. It is cut to 3600 s, so a wrong clock
    // cannot lock the tax for long.
    game->AdvanceWallClock(-10 * 24 * 3600.0);
    game->Step();
    EXPECT_NEAR(tax->SecondsUntilDue(), 3600, 1) << "but never more than one cooldown";

    SaveHandler::SetString(TaxManager::kLastTaxKey, "12x", false);
    game->Step();
    EXPECT_TRUE(tax->Due()) << "a damaged stamp reads as long ago";
}

// ---- offline bonus ----

TEST_F(RewardsTest, OfflineBonusGrowsWithTheAbsenceUpToOneLevelsIncome) {
    // Each absence is counted from the previous case's quit, since the cases share one folder and
    // the clock moves on from case to case.
    struct Case {
        const char* name;
        double minutesAway;
        double expected;
    };
    // On a scale of 1000 an hour pays 500 and three hours pay 1000. Thirty years also pay 1000,
    // which shows the cap. Too short or negative an absence opens no window.
    const Case cases[] = {
        {"five minutes", 5, 0},
        {"an hour", 60, kScale / 2},
        {"three hours", 180, kScale},
        {"years, the clock set forward", 60.0 * 24 * 365 * 30, kScale},
        {"the clock set back", -120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quit comes before the clock is moved, so the absence runs from the old time to the
        // new one.
        game->Quit();
        game.reset();
        now = now.AddSeconds(c.minutesAway * 60);
        Boot();
        OfflineBonusWindow* w = OfflineBonusWindow::Instance();
        ASSERT_NE(w, nullptr);
        RunSeconds(2.5);
        EXPECT_EQ(w->isOpen, c.expected > 0);
        if (c.expected == 0) continue;
        EXPECT_NEAR(w->amount, c.expected, 1e-6);
        EXPECT_EQ(LabelOf(w->amountText),
                  "<sprite=0> +" + Utils::FormatAmount(c.expected, 5, true));
        // Gold carries over between the cases, so the gain is checked and not the total.
        const double before = gm().Gold();
        Tap(w->buttonClaim.Get());
        w->Claim();
        EXPECT_NEAR(gm().Gold() - before, c.expected, 1e-6) << "paid once";
        EXPECT_FALSE(w->isOpen);
    }
}

TEST_F(RewardsTest, OfflineBonusSurvivesADamagedStampAndLapsesOnBack) {
    game->Quit();
    game.reset();
    test::ResetGameGlobals();
    // A stamp that is no date-time reads as now: nothing offered, nothing crashes.
    {
        // A small game over the same folder with nothing but the store in its scene, so no other
        // component can replace the damaged stamp. The block ends this game before Boot opens the
        // folder again.
        HeadlessGame::Options o;
        o.dataDir = dir->path();
        o.wallClock = now;
        o.boot = [](Scene& s) { s.CreateObject("Services")->AddComponent<SaveHandler>(); };
        HeadlessGame g(o);
        SaveHandler::SetString(OfflineBonusWindow::kLastPlayedKey, "13/45/2026 99:00:00 XM", false);
        SaveHandler::SaveState();
    }
    // Three hours would earn the full bonus, so a closed window below shows that the stamp gave no
    // absence at all.
    now = now.AddSeconds(3 * 3600);
    Boot();
    RunSeconds(2.5);
    EXPECT_FALSE(OfflineBonusWindow::Instance()->isOpen);

    game->Pause();
    game->AdvanceWallClock(3600);
    game->Resume();
    RunSeconds(2.5);
    OfflineBonusWindow* w = OfflineBonusWindow::Instance();
    ASSERT_TRUE(w->isOpen) << "back from an hour in the background";
    // Back means something else here than in the level-up window, where it pays the plain reward.
    game->PressBack();
    EXPECT_EQ(gm().Gold(), 0) << "closed without a choice: nothing paid";
    // No time passes in this second pause. If the earlier hour were still on record, the window
    // would open again.
    game->Pause();
    game->Resume();
    RunSeconds(2.5);
    EXPECT_FALSE(w->isOpen) << "the lapsed absence is not offered again";
}

TEST_F(RewardsTest, OfflineBonusVideoFailureKeepsTheOffer) {
    game->Pause();
    game->AdvanceWallClock(180 * 60);
    game->Resume();
    RunSeconds(2.5);
    OfflineBonusWindow* w = OfflineBonusWindow::Instance();
    ASSERT_TRUE(w->isOpen);
    w->TryAd();
    // Here a failed video neither pays nor closes, so the player can try again or take the plain
    // bonus.
    ads()->Finish(false);
    EXPECT_TRUE(w->isOpen) << "a failed video leaves the window open";
    EXPECT_EQ(gm().Gold(), 0);
    w->TryAd();
    w->Claim();  // ignored while the video runs
    ads()->Finish(true);
    // Three hours earn the full 1000, and the watched video makes it 4000. The claim made during
    // the video added nothing.
    EXPECT_DOUBLE_EQ(gm().Gold(), 4 * kScale);
    EXPECT_FALSE(w->isOpen);
}

}  // namespace
}  // namespace km

namespace km {
namespace {

// Every reward window at the three screen shapes the game is laid out for: each label fits
// its box after shrinking, no two overlap, and nothing leaves the screen.
TEST_F(RewardsTest, WindowsFitAtEveryScreenShape) {
    struct Shape {
        int width, height;
    };
    Application::SetDataFolder(KETTLEMARK_DATA_DIR);  // the fonts labels are measured with
    for (Shape shape : {Shape{540, 960}, Shape{540, 1170}, Shape{720, 960}}) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        // Set before the boot, so the scene is built at this size.
        Screen::SetSize(shape.width, shape.height);
        Boot();
        for (AnimateUI* root :
             std::initializer_list<AnimateUI*>{LevelUpScreen::Instance(), WaveWinScreen::Instance(),
                                               OfflineBonusWindow::Instance()}) {
            ASSERT_NE(root, nullptr);
            // Opened directly, past the popup queue, so that the three windows can be open
            // together.
            root->OpenUI();
        }
        RunSeconds(1);
        // The windows, and the top bar and the tax read-out they are seen over.
        const std::vector<GameObject*> roots{
            LevelUpScreen::Instance()->gameObject(), WaveWinScreen::Instance()->gameObject(),
            OfflineBonusWindow::Instance()->gameObject(), TaxManager::Instance()->gameObject(),
            FlyingCoin::CoinIcon()->parent()->parent()};
        // Labels are compared only within one root, since the windows lie over each other here.
        for (GameObject* root : roots) {
            SCOPED_TRACE(root->name());
            std::vector<RectTransform*> rects;
            root->GetComponentsInChildren(rects);
            std::vector<std::pair<std::string, Rect>> labels;
            for (RectTransform* r : rects) {
                const std::string& name = r->gameObject()->name();
                if (name == "lock") continue;
                Rect rect = r->rect();
                Affine2 map = r->canvas()->CanvasToScreen(nullptr) * r->toCanvas();
                Vector2 a = map.Apply({rect.x, rect.y}),
                        b = map.Apply({rect.x + rect.width, rect.y + rect.height});
                // The map may flip an axis, so the smaller coordinate is taken as the corner and
                // the size is made positive. Two opposite corners describe the box only while
                // nothing is rotated.
                Rect box{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x),
                         std::abs(b.y - a.y)};
                EXPECT_GE(box.x, -0.5f) << name;
                EXPECT_GE(box.y, -0.5f) << name;
                EXPECT_LE(box.x + box.width, shape.width + 0.5f) << name;
                EXPECT_LE(box.y + box.height, shape.height + 0.5f) << name;
                Text* text = r->GetComponent<Text>();
                // Elements without text are checked against the screen edges but take no part in
                // the fit and overlap checks.
                if (!text || text->text().empty()) continue;
                // The text is laid out in its own local rect, not in the screen box, because font
                // sizes are in local units.
                EXPECT_TRUE(text->Layout(rect).fits)
                    << name << ": \"" << text->text() << "\" does not fit";
                labels.emplace_back(name + " \"" + text->text() + "\"", box);
            }
            for (size_t i = 0; i < labels.size(); ++i)
                for (size_t j = i + 1; j < labels.size(); ++j) {
                    const Rect &p = labels[i].second, &q = labels[j].second;
                    // Boxes must cut into each other by more than half a pixel on both axes. If
                    // one ends at x 100, a neighbour starting at 99.6 passes and one starting at
                    // 99 counts as overlapping.
                    const bool overlap = p.x + 0.5f < q.x + q.width && q.x + 0.5f < p.x + p.width &&
                                         p.y + 0.5f < q.y + q.height && q.y + 0.5f < p.y + p.height;
                    EXPECT_FALSE(overlap) << labels[i].first << " overlaps " << labels[j].first;
                }
        }
    }
    // The screen size outlives the game, so the usual one is restored for whatever runs next.
    Screen::SetSize(540, 960);
}

}  // namespace
}  // namespace km
