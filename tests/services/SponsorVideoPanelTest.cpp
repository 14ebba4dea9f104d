/*
 * Drives the sponsor video screen through a headless game, from a reward request to the result the
 * caller receives. A request goes through GameUtils to the ad manager, which can open the video
 * panel or the information popup; the tests then advance game time, tap or press back, and read
 * the callback results, audio pause, screen alpha and watch count. Ad mode, audio and content are
 * process-wide state, so the fixture sets them before building the scene and puts mode and audio
 * back afterwards. Durations in the tests are chosen to fall just before and just after a limit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Utils.h"
#include "engine/Application.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/audio/Audio.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "platform/Reachability.h"
#include "platform/SponsorVideoAds.h"
#include "services/AdManager.h"
#include "services/GameUtils.h"
#include "services/InfoScreen.h"
#include "services/InternetConnectionChecker.h"
#include "services/SponsorVideoPanel.h"
#include "support/GameGlobals.h"
#include "world/SpawnedLocation.h"

namespace km {
namespace {

// Loads the content once per process, on the first call, and shares it between tests. Load errors
// are therefore reported against whichever test runs first; later tests in the same process reuse
// the library without repeating them.
std::shared_ptr<ContentLibrary> GameContent() {
    static std::shared_ptr<ContentLibrary> library = [] {
        std::filesystem::path root = std::filesystem::path(KETTLEMARK_SOURCE_DIR) / "content";
        std::vector<std::string> errors;
        // Layers are read before the content folder, and both append to the same error list, so
        // one loop reports everything.
        PhysicsLayers::LoadFile(root / "physics" / "layers.json", errors);
        auto lib = std::make_shared<ContentLibrary>();
        lib->LoadFolder(root, errors);
        for (auto& e : errors) ADD_FAILURE() << e;
        return lib;
    }();
    return library;
}

// The game's ad manager on the built-in sponsor videos, with the sponsor panel and the
// information popup from content on a screen canvas, and a scripted connection.
class SponsorVideoPanelTest : public ::testing::Test {
protected:
    // Declared before the game so that it is constructed first and destroyed last: members are
    // torn down in reverse order, and the scene goes away before this does.
    test::FreshGameGlobals fresh;
    HeadlessGame game{{}};
    AdManager* ads = nullptr;
    SponsorVideoPanel* panel = nullptr;
    InfoScreen* info = nullptr;
    ScriptedReachability* connection = nullptr;
    // One entry for each completed request, in order. An empty list means no callback has run,
    // which differs from a single false.
    std::vector<bool> results;

    // The order matters: mode, audio, data folder and content library are set before any object is
    // created, and the services exist before the screens are instantiated from content.
    SponsorVideoPanelTest() {
        Audio::Reset();
        AdsSettings::SetMode(AdsMode::Ok);
        Application::SetDataFolder(KETTLEMARK_DATA_DIR);
        ContentLibrary::Set(GameContent());
        Scene& scene = game.scene();
        GameObject* services = scene.CreateObject("Services");
        services->AddComponent<Utils>();
        auto* checker = services->AddComponent<InternetConnectionChecker>();
        auto r = std::make_unique<ScriptedReachability>();
        // The raw pointer is taken before the move, since the unique_ptr is null afterwards. The
        // checker owns the object, and the tests change its answers through this pointer.
        connection = r.get();
        checker->UseReachability(std::move(r));
        ads = services->AddComponent<AdManager>();
        scene.CreateObject("EventSystem")->AddComponent<EventSystem>();
        GameObject* overlays = scene.CreateObject("Overlays");
        overlays->AddComponent<Canvas>();
        for (const char* id : {"ads/sponsor_video", "ads/info_screen"}) {
            // A template that cannot be instantiated is skipped here, so its pointer below can
            // stay null; this is why the tests begin by asserting on the pointers they need.
            GameObject* g = ContentLibrary::Get().Instantiate(scene, id, {}, {}, nullptr);
            if (g) g->transform().SetParent(&overlays->transform(), false);
        }
        // One frame runs before the screens are looked up through their global accessors.
        game.Step();
        panel = dynamic_cast<SponsorVideoPanel*>(SponsorVideoScreen());
        info = InfoScreen::Instance();
    }
    // Runs while the game member is still alive. It keeps a None or Fail mode, or paused audio,
    // from leaking into the next test.
    ~SponsorVideoPanelTest() override {
        AdsSettings::SetMode(AdsMode::Ok);
        Audio::Reset();
    }

    void Ask() {
        GameUtils::DisplayAd(AdPlacements::kLevelUp, [this](bool r) { results.push_back(r); });
    }
    bool CloseShown() const { return panel->closeButton.Get()->gameObject()->activeSelf(); }
    // The screen fades as a whole, so a closed video shows nothing and catches no taps.
    GameObject& Screen() const { return *panel->childUIs.at(0).Get()->gameObject(); }
    float ScreenAlpha() const { return CanvasGroup::AlphaAt(Screen()); }
    // The middle of the close button on the screen, where a player's finger lands.
    Vector2 CloseButtonOnScreen() const {
        auto* r = panel->closeButton.Get()->gameObject()->GetComponent<RectTransform>();
        Rect rect = r->rect();
        // The product applies right to left: local rect to canvas, then canvas to screen. The
        // centre is taken from the rect's own origin, so x = -40 with width 80 gives 0, whatever
        // the pivot.
        return (r->canvas()->CanvasToScreen(nullptr) * r->toCanvas())
            .Apply({rect.x + rect.width / 2, rect.y + rect.height / 2});
    }
    std::string InfoText() const { return info->text.Get()->text(); }
};

TEST_F(SponsorVideoPanelTest, PlayedToItsEndPaysOnceWhenClosed) {
    ASSERT_TRUE(panel && info);
    // The run times below rest on this length: 7.5 s is half of it, and 7.5 + 7.6 = 15.1 s lies
    // just past the end.
    EXPECT_FLOAT_EQ(panel->videoSeconds, 15) << "the default length";
    SpawnedLocation* location =
        game.scene().CreateObject("Location")->AddComponent<SpawnedLocation>();
    game.Step();
    EXPECT_EQ(ScreenAlpha(), 0);
    EXPECT_FALSE(CanvasGroup::BlocksRaycastsAt(Screen()));
    Ask();
    ASSERT_TRUE(panel->Playing());
    EXPECT_TRUE(panel->isOpen);
    EXPECT_TRUE(Audio::paused());
    EXPECT_EQ(location->PauseReasons, 1) << "the battle stands while the video runs";

    game.RunFor(7.5);
    EXPECT_NEAR(panel->progressBar.Get()->fillAmount(), 0.5f, 0.02f);
    EXPECT_EQ(ScreenAlpha(), 1);
    EXPECT_FALSE(CloseShown()) << "no way out before the end";
    game.Tap(CloseButtonOnScreen());
    EXPECT_TRUE(panel->Playing()) << "a tap where the button will be does nothing";
    // The list compared at the end must hold exactly one true, so this second request may neither
    // pay nor report a false.
    Ask();  // a tap on another reward button meanwhile
    game.RunFor(7.6);
    EXPECT_TRUE(panel->PlayedToEnd());
    EXPECT_TRUE(CloseShown());
    EXPECT_TRUE(results.empty()) << "the reward is paid when the player closes the video";
    EXPECT_TRUE(GameUtils::IsWatchingAd());

    game.Tap(CloseButtonOnScreen());
    // Leaves time for the closing fade, so the alpha is read as 0 and not partway down.
    game.RunFor(1);
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(ads->RewardedWatched(), 1);
    EXPECT_FALSE(panel->isOpen);
    EXPECT_EQ(ScreenAlpha(), 0);
    EXPECT_FALSE(Audio::paused());
    EXPECT_EQ(location->PauseReasons, 0);
    EXPECT_FALSE(GameUtils::IsWatchingAd());
}

TEST_F(SponsorVideoPanelTest, ClosedEarlyEarnsNothing) {
    ASSERT_TRUE(panel);
    Ask();
    game.RunFor(5);
    // Back is pressed at 5 of 15 seconds. The callback still runs, with false, unlike a refused
    // request, where it never runs.
    game.PressBack();
    game.RunFor(1);
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(ads->RewardedWatched(), 0);
    EXPECT_FALSE(panel->Playing());
    EXPECT_FALSE(Audio::paused());

    Ask();  // and the next one plays afresh
    EXPECT_TRUE(panel->Playing());
    // Read before any frame passes, so a position carried over from the first video would show up
    // as about 5.
    EXPECT_FLOAT_EQ(panel->Elapsed(), 0);
}

TEST_F(SponsorVideoPanelTest, ModesNoneAndFail) {
    ASSERT_TRUE(panel && info);
    AdsSettings::SetMode(AdsMode::None);
    Ask();
    EXPECT_TRUE(results.empty()) << "refused: the caller is not told";
    EXPECT_FALSE(panel->Playing());
    EXPECT_TRUE(info->isOpen);
    EXPECT_EQ(InfoText(), "No available ads!\nTry later!");
    game.RunFor(1.4);
    EXPECT_TRUE(info->isOpen);
    // 1.4 s is still inside the 1.5 s display time and 1.6 s is past it, so the two checks bracket
    // the limit.
    game.RunFor(0.2);
    EXPECT_FALSE(info->isOpen) << "shown for 1.5 s";

    AdsSettings::SetMode(AdsMode::Fail);
    Ask();
    // The refusal above left the list empty, so this single false can come only from the second
    // request.
    EXPECT_EQ(results, std::vector<bool>{false}) << "the failed show completes with false";
    EXPECT_FALSE(panel->Playing());
    EXPECT_EQ(ads->RewardedWatched(), 0);
    EXPECT_FALSE(Audio::paused());
    EXPECT_FALSE(GameUtils::IsWatchingAd());
}

TEST_F(SponsorVideoPanelTest, NoConnectionIsSaidAndCheckedAgain) {
    ASSERT_TRUE(info);
    connection->connected = false;
    // Makes the checker notice the lost connection now instead of at its next periodic check.
    InternetConnectionChecker::Instance()->forceSingleCheck();
    // Counted after the forced check, so the increase tested below comes from the request itself;
    // no game time passes in between.
    const int checks = connection->checks;
    Ask();
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(panel->Playing());
    EXPECT_EQ(InfoText(), "No internet\nconnection!");
    EXPECT_GT(connection->checks, checks) << "a fresh check starts at once";
    game.RunFor(1.1);
    EXPECT_TRUE(info->isOpen);
    game.RunFor(0.2);
    EXPECT_FALSE(info->isOpen) << "shown for 1.2 s";

    connection->connected = true;
    // No check is forced this time: waiting one full interval plus half a second lets the periodic
    // one run.
    game.RunFor(InternetConnectionChecker::kCheckInterval + 0.5);
    Ask();
    EXPECT_TRUE(panel->Playing()) << "the periodic check found the connection again";
}

// The caption under the clip says what the video pays for in the player's words, for every
// placement the game asks videos for (the dragons' come from their windows in content). One
// it does not know shows the general caption, never the raw name.
TEST_F(SponsorVideoPanelTest, TheCaptionNamesTheOfferInThePlayersWords) {
    ASSERT_TRUE(panel);
    std::vector<std::string> placements = {std::string(AdPlacements::kLevelUp),
                                           std::string(AdPlacements::kWaveComplete),
                                           std::string(AdPlacements::kOfflineBonus),
                                           std::string(AdPlacements::kTax),
                                           std::string(AdPlacements::kResetCooldown),
                                           std::string(AdPlacements::kBoosterDoubleMoney),
                                           std::string(AdPlacements::kBoosterDoubleSpeed),
                                           std::string(AdPlacements::kBoosterDoubleDamage),
                                           std::string(AdPlacements::kArrowBoost),
                                           std::string(AdPlacements::kPickAgain),
                                           std::string(AdPlacements::kUnlockedPowerup),
                                           std::string(AdPlacements::kUnlockedNowSuperhero),
                                           std::string(AdPlacements::kSuperheroPowerup)};
    nlohmann::json dragons;
    std::string error;
    ASSERT_TRUE(ReadJsonFile(std::filesystem::path(KETTLEMARK_SOURCE_DIR) / "content" /
                                 "templates" / "dragons" / "dragons.json",
                             dragons, error))
        << error;
    // A std::function, because the lambda calls itself by name. Missing "components" or "children"
    // keys read as empty arrays, which ends the recursion at the leaves.
    std::function<void(const nlohmann::json&)> collect = [&](const nlohmann::json& node) {
        for (const auto& c : node.value("components", nlohmann::json::array()))
            if (c.contains("rewardedName")) placements.push_back(c["rewardedName"]);
        for (const auto& child : node.value("children", nlohmann::json::array())) collect(child);
    };
    collect(dragons);
    // The fixed list holds 13 names, so at least two must come from the file. Without this, a walk
    // that found nothing would let the loop below pass.
    ASSERT_GE(placements.size(), 15u) << "both dragons name their reward";

    Text* label = panel->placementLabel.Get();
    ASSERT_NE(label, nullptr);
    // Plays directly on the panel, without the ad manager. The text is copied before closing, and
    // each video is closed so that the next Play can start.
    auto shown = [&](const std::string& placement) {
        EXPECT_TRUE(panel->Play(placement, {}, {}));
        std::string text = label->text();
        panel->Close();
        return text;
    };
    for (const std::string& p : placements) {
        const std::string text = shown(p);
        // The text checks alone would accept the general caption, which is neither empty nor equal
        // to the name; this one demands an entry of its own.
        EXPECT_TRUE(panel->captions.count(p)) << "no caption for '" << p << "'";
        EXPECT_FALSE(text.empty()) << p;
        EXPECT_NE(text, p) << "the raw placement name is shown";
    }
    EXPECT_EQ(shown("levelup"), "Level-up reward");
    // Keeps the comparisons below from passing merely because both sides are empty.
    EXPECT_FALSE(panel->otherCaption.empty());
    EXPECT_EQ(shown("a_later_offer"), panel->otherCaption);
    EXPECT_EQ(shown(""), panel->otherCaption);
}

}  // namespace
}  // namespace km
