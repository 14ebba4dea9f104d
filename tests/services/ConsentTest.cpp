// The privacy consent on the main screen as content builds it: a first launch asks before
// anything else, over a paused battle; the player answers with taps through the input layer;
// the answer is kept and reaches analytics and the ad service; a stored value that is not
// exactly 1 is no answer. And the link opener, which only ever opens http(s) links.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/EventQueue.h"
#include "core/GameBoot.h"
#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "core/SaveFormat.h"
#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "platform/IAdMediation.h"
#include "platform/ScriptedLinkService.h"
#include "platform/XdgLinkService.h"
#include "presentation/AnimateUI.h"
#include "presentation/ExitGameDialog.h"
#include "services/AdManager.h"
#include "services/AnalyticsManager.h"
#include "services/EventsManager.h"
#include "services/GDPRManager.h"
#include "support/GameGlobals.h"
#include "support/SourceContent.h"
#include "support/TempDir.h"
#include "world/SpawnedLocation.h"

namespace km {
namespace {

namespace fs = std::filesystem;

class ConsentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::InstallSourceContent(); }
    void SetUp() override {
        test::InstallSourceContent();
        test::ResetGameGlobals();
        Screen::SetSize(540, 960);
    }
    void TearDown() override {
        game.reset();
        // The time scale is global and the open consent screen lowers it to 0.01, so a test ending
        // with the screen up would slow the next one down.
        Time::SetTimeScale(1);
        test::ResetGameGlobals();
    }

    // The main scene on this test's data folder, with a scripted ad service and link opener.
    void Boot() {
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.boot = [this](Scene& s) {
            // The managers' Instance() can be used once the scene is built, so the scripted
            // services go in after BootScene and still before the first frame. Each raw pointer is
            // taken before the move that empties its unique_ptr.
            ASSERT_TRUE(BootScene(s, "scenes/main"));
            auto ads = CreateScriptedAds();
            adService = ads.get();
            AdManager::Instance()->UseMediation(std::move(ads));
            auto links = std::make_unique<ScriptedLinkService>();
            linkService = links.get();
            GDPRManager::Instance()->UseLinkService(std::move(links));
        };
        game = std::make_unique<HeadlessGame>(o);
        // Long enough for an opening screen to be fully open and take taps.
        game->Step(40);
    }
    void Restart() {
        // Quit lets the game save as a real exit does; resetting the globals then drops what was
        // in memory, so Boot has to find the answer in the data folder. The scripted services are
        // new objects afterwards.
        game->Quit();
        game.reset();
        test::ResetGameGlobals();
        Boot();
    }
    // A save made before the game ever ran, holding these ints.
    void WriteSave(const std::vector<std::pair<std::string, int>>& ints) {
        SaveTables t;
        for (const auto& [k, v] : ints) t.ints.Set(k, v);
        const std::vector<uint8_t> bytes = SaveFormat::Scramble(SaveFormat::Compose(t));
        std::ofstream(dir / "save.txt", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // A gtest ASSERT cannot be used in a function that returns a value, so a wrong path is
    // reported with EXPECT and null is returned, which Tap and Label both handle.
    GameObject* Part(std::string_view path) {
        Transform* t = GDPRManager::Instance()->gameObject()->transform().Find(path);
        EXPECT_NE(t, nullptr) << path;
        return t ? t->gameObject() : nullptr;
    }
    // Taps the middle of a widget of the consent screen, where the player sees it.
    void Tap(std::string_view path) {
        GameObject* g = Part(path);
        ASSERT_NE(g, nullptr);
        auto* target = g->GetComponent<RectTransform>();
        Rect r = target->rect();
        // The product applies its right side first: widget to canvas, then canvas to screen
        // pixels.
        Vector2 at = (target->canvas()->CanvasToScreen(nullptr) * target->toCanvas())
                         .Apply({r.x + r.width / 2, r.y + r.height / 2});
        game->Tap(at);
        game->Step(2);
    }
    std::string Label(std::string_view path) {
        GameObject* g = Part(path);
        return g ? g->GetComponent<Text>()->text() : "";
    }
    bool ScreenOpen() { return GDPRManager::Instance()->screens.at(0).Get()->isOpen; }
    // -1 means there is no location, so that case cannot pass for 0, a battle that is running.
    int Pauses() {
        SpawnedLocation* loc = SpawnedLocation::Current();
        return loc ? loc->PauseReasons : -1;
    }
    fs::path Journal() const { return dir / std::string(AnalyticsManager::kJournalFileName); }

    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
    // Borrowed pointers: the managers are given ownership of the services. They are good while the
    // current game lives, and Boot replaces them.
    ScriptedAdMediation* adService = nullptr;
    ScriptedLinkService* linkService = nullptr;

    static constexpr const char* kAnalyticsToggle = "Screen/Window/Analytics/Toggle";
    static constexpr const char* kAdsToggle = "Screen/Window/PersonalAds/Toggle";
    static constexpr const char* kSave = "Screen/Window/Buttons/Save";
    static constexpr const char* kAllowAll = "Screen/Window/Buttons/AllowAll";
};

TEST_F(ConsentTest, AFirstLaunchAsksFirstOverAPausedBattleAndSavingUntouchedChoicesMeansNo) {
    Boot();
    ASSERT_NE(GDPRManager::Instance(), nullptr);
    EXPECT_TRUE(ScreenOpen()) << "a fresh data folder shows the consent screen by itself";
    EXPECT_TRUE(AnimateUI::IsSoleOpen(GDPRManager::kConsentCategory));
    EXPECT_EQ(Pauses(), 1) << "the battle waits while the player reads";
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.01f);
    EXPECT_EQ(Label(std::string(kAnalyticsToggle) + "/Label"), "Off");

    // Whatever the starting game asks next waits for the answer.
    bool otherPopupRan = false;
    // A queued event keeps its turn until End is called. The consent screen took its turn at the
    // start and has not ended it, so this handler waits.
    GameManager::Instance()->mainPopupQueue.Enqueue([&](const EventQueue::EventPtr& e) {
        otherPopupRan = true;
        e->End();
    });
    game->Step(30);
    EXPECT_FALSE(otherPopupRan) << "the consent screen holds the head of the pop-up queue";

    // The back key neither closes the question nor offers to quit over it.
    game->PressBack();
    game->Step(30);
    EXPECT_TRUE(ScreenOpen());
    // Finding the dialog first gives the check its meaning: the offer to quit exists in this scene
    // and stays closed.
    ExitGameDialog* exit = game->scene().FindComponent<ExitGameDialog>();
    ASSERT_NE(exit, nullptr);
    EXPECT_FALSE(exit->isOpen);

    // Saving untouched toggles is still an answer: InitialSet becomes true while both permissions
    // stay false, and the pause and the queue turn are released.
    Tap(kSave);
    EXPECT_TRUE(GDPRManager::InitialSet());
    EXPECT_FALSE(GDPRManager::AllowAnalytics());
    EXPECT_FALSE(GDPRManager::AllowPersonalAds());
    EXPECT_FALSE(ScreenOpen());
    EXPECT_EQ(Pauses(), 0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    game->Step(30);
    EXPECT_TRUE(otherPopupRan) << "the answer lets the next pop-up show";

    EventsManager::PlayerLevelUp(5);
    // The four seconds give the journal time to be written if the event got through, so the absent
    // file counts as evidence.
    game->RunFor(4);
    EXPECT_FALSE(fs::exists(Journal())) << "nothing is written for a player who declined";

    Restart();
    EXPECT_FALSE(ScreenOpen()) << "answered once, never asked by itself again";
    EXPECT_EQ(Pauses(), 0);
}

TEST_F(ConsentTest, AnAnswerGivenBeforeTheFirstFrameLeavesThePopupQueueFree) {
    // What a tool or another scenario does to start past the question.
    HeadlessGame::Options o;
    o.dataDir = dir.path();
    o.boot = [](Scene& s) {
        ASSERT_TRUE(BootScene(s, "scenes/main"));
        // The setter runs after BootScene, once the scene's services exist, and before the first
        // frame, so the screen does not open and takes no turn in the queue.
        GDPRManager::SetInitialSet(true);
    };
    game = std::make_unique<HeadlessGame>(o);
    game->Step(5);
    EXPECT_FALSE(ScreenOpen());
    EXPECT_EQ(Pauses(), 0);
    bool ran = false;
    // With the queue free, Enqueue runs the handler inside the call: no frame passes before the
    // check.
    GameManager::Instance()->mainPopupQueue.Enqueue([&](const EventQueue::EventPtr& e) {
        ran = true;
        e->End();
    });
    EXPECT_TRUE(ran) << "no turn is held for a screen that never opens";
}

TEST_F(ConsentTest, TheTogglesChangeTheSavedChoicesAndTheAdServiceHearsAtOnce) {
    Boot();
    ASSERT_TRUE(ScreenOpen());
    Tap(kAnalyticsToggle);
    EXPECT_TRUE(GDPRManager::AllowAnalytics());
    EXPECT_EQ(Label(std::string(kAnalyticsToggle) + "/Label"), "On");
    EXPECT_EQ(Part(kAnalyticsToggle)->GetComponent<Image>()->sprite(), GDPRManager::Instance()->on);

    Tap(kAdsToggle);
    EXPECT_TRUE(GDPRManager::AllowPersonalAds());
    EXPECT_TRUE(adService->consent);
    // The service must follow the toggle in both directions before Save is pressed, so that
    // turning it off does not wait for the answer or for a restart.
    Tap(kAdsToggle);
    EXPECT_FALSE(GDPRManager::AllowPersonalAds());
    EXPECT_FALSE(adService->consent)
        << "turning personalised ads off reaches the ad service at once";
    EXPECT_FALSE(GDPRManager::InitialSet()) << "a toggle is no answer";

    Tap(kSave);
    EXPECT_TRUE(GDPRManager::InitialSet());
    // The services look for the answer at intervals rather than at the tap itself, so they get a
    // second to start.
    game->RunFor(1);
    EXPECT_TRUE(AnalyticsManager::Instance()->servicesStarted());
    EventsManager::GamePassLocation(2);
    EXPECT_NE(test::ReadFile(Journal()).find("completed_location_02"), std::string::npos);

    Restart();
    // The two choices are independent: this session allowed analytics and turned ads back off, and
    // the restart gives each its own value from the save.
    EXPECT_TRUE(adService->consent == false) << "started without consent: personalised ads are off";
    EXPECT_TRUE(AnalyticsManager::Instance()->servicesStarted());
}

TEST_F(ConsentTest, AllowAllSetsEverythingAndTheNextStartGivesTheAdServiceItsConsent) {
    Boot();
    // One tap sets both permissions, marks the question answered and closes the screen, with no
    // Save needed.
    Tap(kAllowAll);
    EXPECT_TRUE(GDPRManager::InitialSet());
    EXPECT_TRUE(GDPRManager::AllowAnalytics());
    EXPECT_TRUE(GDPRManager::AllowPersonalAds());
    EXPECT_TRUE(adService->consent);
    EXPECT_FALSE(ScreenOpen());
    Restart();
    EXPECT_TRUE(adService->consent) << "answered and allowed: the ad service starts with consent";
}

TEST_F(ConsentTest, OpenedAgainItShowsTheSavedChoicesAndReleasesOnlyItsOwnPause) {
    WriteSave({{"InitialSet", 1}, {"AllowAnalytics", 1}, {"AllowPersonalAds", 0}});
    Boot();
    ASSERT_FALSE(ScreenOpen());
    SpawnedLocation* loc = SpawnedLocation::Current();
    ASSERT_NE(loc, nullptr);
    // The pause count from here on: 1 now, 2 with the screen open, 1 after Save, 0 after SoftOpen,
    // 1 when the screen opens again, 0 after CloseAll. A screen that cleared the count instead of
    // taking off its own one would restart the battle under the map.
    loc->SoftClose();  // a pause taken elsewhere (the map, say)

    GDPRManager::Instance()->OpenScreen(0);
    game->Step(30);
    EXPECT_TRUE(ScreenOpen());
    EXPECT_EQ(Label(std::string(kAnalyticsToggle) + "/Label"), "On");
    EXPECT_EQ(Label(std::string(kAdsToggle) + "/Label"), "Off");
    EXPECT_EQ(Pauses(), 2) << "the screen holds a pause of its own";

    Tap(kSave);
    EXPECT_FALSE(ScreenOpen());
    EXPECT_EQ(Pauses(), 1) << "the pause taken elsewhere is not released";
    loc->SoftOpen();

    GDPRManager::Instance()->OpenScreen(0);
    EXPECT_EQ(Pauses(), 1);
    GDPRManager::Instance()->CloseAll();
    EXPECT_EQ(Pauses(), 0);
}

TEST_F(ConsentTest, AStoredValueThatIsNotExactlyOneIsNoAnswerAndNoConsent) {
    // The three values are all non-zero, so a plain truth test would take them for a yes; consent
    // needs a stored 1.
    for (int odd : {2, -1, 7}) {
        SCOPED_TRACE("stored " + std::to_string(odd));
        WriteSave({{"InitialSet", odd}, {"AllowAnalytics", odd}, {"AllowPersonalAds", odd}});
        Boot();
        EXPECT_TRUE(ScreenOpen()) << "the question is asked again";
        EXPECT_FALSE(GDPRManager::AllowAnalytics());
        EXPECT_FALSE(AnalyticsManager::AllowedByConsent());
        EXPECT_FALSE(adService->consent);
        EXPECT_EQ(Label(std::string(kAdsToggle) + "/Label"), "Off");
        // The loop boots three times in one test, so each pass ends much as TearDown does and also
        // removes both save files, leaving the next pass with its own value alone.
        game.reset();
        test::ResetGameGlobals();
        fs::remove(dir / "save.txt");
        fs::remove(dir / "save.bak");
    }
}

TEST_F(ConsentTest, PolicyLinksComeFromRemoteConfigurationAndOnlyWebLinksOpen) {
    Boot();
    Tap("Screen/Window/Links/Corvo");
    ASSERT_EQ(linkService->opened.size(), 1u);
    EXPECT_EQ(linkService->opened[0], RemoteConfig::corvoPolicyLink.Value());

    // The value changes after boot and the tap still meets the new one, so the link is read when
    // it is tapped. The opened list stays at one entry and the link goes to refused.
    RemoteConfig::attributionPolicyLink.SetValue("file:///etc/passwd");
    Tap("Screen/Window/Links/Attribution");
    EXPECT_EQ(linkService->opened.size(), 1u);
    EXPECT_EQ(linkService->refused, std::vector<std::string>{"file:///etc/passwd"});
}

TEST(LinkRule, OnlyWholeHttpAndHttpsLinksAreOpenable) {
    struct Case {
        const char* url;
        bool openable;
    };
    const Case cases[] = {
        {"https://kettlemark.games/privacy", true},
        {"http://example.org/a?b=c#d", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.org", false},
        {"https://", false},
        {"https:///path-without-host", false},
        {"-https://example.org", false},
        {"https://example.org/ page", false},
        {"https://example.org/\nsecond", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOpenableWebLink(c.url), c.openable) << c.url;
}

TEST(LinkRule, TheDesktopOpenerGetsTheLinkAsOneArgumentWithNoShell) {
    test::TempDir dir;
    // A stand-in for xdg-open that writes down the arguments it was given, one a line.
    const fs::path opener = dir / "opener.sh";
    const fs::path got = dir / "args.txt";
    // The script writes to a side file and then renames it, so the waiting loop below cannot see
    // args.txt half written. With one argument a line, a link split in two would show as two
    // lines.
    test::WriteFile(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                got.string() + ".tmp\"\nmv \"" + got.string() + ".tmp\" \"" +
                                got.string() + "\"\n");
    ::chmod(opener.c_str(), 0700);
    auto links = CreateXdgLinkService(opener.string());

    // What a shell would run (a substitution, a separator, backquotes); links hold no spaces.
    const std::string tricky =
        "https://example.org/?q=$(touch${IFS}" + (dir / "pwned").string() + ")&r=`id`;x";
    ASSERT_TRUE(links->Open(tricky));
    // Open does not wait for the opener process to finish, hence the polling: 200 tries of 10 ms,
    // about 2 seconds in all.
    for (int i = 0; i < 200 && !fs::exists(got); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::ReadFile(got), tricky + "\n") << "the link arrives whole, as one argument";
    EXPECT_FALSE(fs::exists(dir / "pwned")) << "nothing in the link ran as a command";

    test::LogCapture log;
    EXPECT_FALSE(links->Open("file:///etc/passwd"));
    EXPECT_TRUE(log.Contains("only http and https"));
    // The link is valid here but the program does not exist: a failed start must be reported as
    // false, not as an opened link.
    EXPECT_FALSE(
        CreateXdgLinkService((dir / "missing-opener").string())->Open("https://example.org"));
}

TEST(LinkRule, ARunThatOpensNoLinksLogsTheLinkAndStartsNothing) {
    test::TempDir dir;
    const fs::path opener = dir / "opener.sh";
    const fs::path ran = dir / "ran";
    test::WriteFile(opener, "#!/bin/sh\ntouch \"" + ran.string() + "\"\n");
    ::chmod(opener.c_str(), 0700);
    auto links = CreateXdgLinkService(opener.string());
    test::LogCapture log;
    SetDesktopLinks(false);
    const bool opened = links->Open("https://example.org/rate");
    // The switch is global, so it goes back on before the first check, and the tests that follow
    // get working links again.
    SetDesktopLinks(true);
    EXPECT_FALSE(opened) << "a link left unopened is not reported as opened";
    EXPECT_TRUE(log.Contains("https://example.org/rate"));
    // An absence needs time to show: a process started by mistake gets 100 ms to leave its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(ran)) << "the opener never started";
    // The same service and script now do leave the file, which shows that the check above could
    // have failed.
    ASSERT_TRUE(links->Open("https://example.org/rate")) << "switched back on, links open";
    for (int i = 0; i < 200 && !fs::exists(ran); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(ran));
}

}  // namespace
}  // namespace km
