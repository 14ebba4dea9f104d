/*
 * Boots a small headless game and checks which analytics, attribution and social events leave it,
 * with which parameters and under which consent. Boot builds the scene with either scripted
 * services, whose calls are recorded in a shared control, or the platform's real journal in a
 * temporary folder. Tests fire events through EventsManager, let game time pass where a start or a
 * timed send needs it, and then compare the recorded calls as short strings. Much of the state is
 * global, so the game is destroyed before the globals are reset, both at the end of a test and
 * between two boots.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "platform/ScriptedAnalytics.h"
#include "services/AnalyticsManager.h"
#include "services/EventsManager.h"
#include "services/GDPRManager.h"
#include "services/SocialManager.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km {
namespace {

// Raw lines without parsing; the events are picked out of them by the function below.
std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::istringstream in(test::ReadFile(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The journal's events, as "service event", in order.
std::vector<std::string> JournalEvents(const std::filesystem::path& file) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(file)) {
        // Parsing throws on a broken line, which fails the test that reads the journal.
        auto j = nlohmann::json::parse(line);
        out.push_back(j["service"].get<std::string>() + " " + j["event"].get<std::string>());
    }
    return out;
}

// One call as the tables below write it: the service's letter, the event and its parameters
// as name=value; a floating-point "time_elapsed" (it grows while the game runs) shows as *.
std::string Describe(const ScriptedAnalyticsRecord::Call& c) {
    // Whatever is neither analytics nor attribution is shown as S, so a call from another service
    // would also carry that letter.
    const char letter = c.service == "analytics" ? 'A' : c.service == "attribution" ? 'T' : 'S';
    std::string out = std::string(1, letter) + " " + c.event;
    for (const AnalyticsParameter& p : c.parameters) {
        out += " " + p.name + "=";
        // The suffix makes the type part of the comparison: the integer 10 shows as "10i" and the
        // floating-point 0 as "0.000000f", so a value sent with the wrong type fails even if the
        // number is right.
        if (const auto* s = std::get_if<std::string>(&p.value))
            out += *s;
        else if (const auto* i = std::get_if<int64_t>(&p.value))
            out += std::to_string(*i) + "i";
        else if (p.name == "time_elapsed")
            out += "*";
        else
            out += std::to_string(std::get<double>(p.value)) + "f";
    }
    return out;
}

// The game's events as the services received them, service calls (start-up, user
// properties) left out.
std::vector<std::string> Sent(const ScriptedAnalyticsRecord& record) {
    // These are matched by event name alone, whichever service received the call. A new start-up
    // call has to be added here, or it turns up among the game's events.
    static const std::vector<std::string> serviceCalls = {
        "check_dependencies", "default_instance", "init",
        "set_developer_key",  "activate_app",     "user_property"};
    std::vector<std::string> out;
    for (const auto& c : record.calls)
        if (std::find(serviceCalls.begin(), serviceCalls.end(), c.event) == serviceCalls.end())
            out.push_back(Describe(c));
    return out;
}

// What a test world holds.
struct World {
    // Without it no GameManager is created, and events that need its values cannot be stamped.
    bool gameState = true;
    bool scripted = true;  // false: this platform's journal
    // Off by default, so most tests run with no consent screen in the scene.
    bool consentManager = false;
    // Saved before anything else starts: -1 leaves the key out.
    int initialSet = -1, allowAnalytics = -1;
};

class AnalyticsManagerTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Held by pointer so that a test can destroy the game and boot a second one on the same
    // folder.
    std::unique_ptr<HeadlessGame> game;
    // Handed to the scripted services during Boot, so a test that changes its options or replaces
    // it must do so before booting.
    std::shared_ptr<ScriptedAnalyticsControl> control =
        std::make_shared<ScriptedAnalyticsControl>();

    void SetUp() override { test::ResetGameGlobals(); }
    // The game goes first, because its components may still use the globals while they are being
    // destroyed.
    void TearDown() override {
        game.reset();
        test::ResetGameGlobals();
    }
    void Boot(std::filesystem::path dataDir, World w) {
        HeadlessGame::Options o;
        o.dataDir = std::move(dataDir);
        // One frame lasts 0.05 s, so 3 s of game time are 60 frames.
        o.frameDelta = 0.05;
        // The world is captured by value, so the function does not depend on Boot's argument still
        // being there when it runs.
        o.boot = [this, w](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            // The save handler comes first, so the consent flags below are stored before any
            // component that reads them is created.
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            if (w.initialSet >= 0) SaveHandler::SetInt("InitialSet", w.initialSet, false);
            if (w.allowAnalytics >= 0)
                SaveHandler::SetInt("AllowAnalytics", w.allowAnalytics, false);
            auto* analytics = s.CreateObject("Analytics")->AddComponent<AnalyticsManager>();
            auto* social = s.CreateObject("Social")->AddComponent<SocialManager>();
            if (w.scripted) {
                AnalyticsServices made = CreateScriptedAnalytics(control);
                // The social service is taken out before the rest is moved on; after that move the
                // bundle would no longer hold it.
                social->UseService(std::move(made.social));
                analytics->UseServices(std::move(made));
            }
            if (w.gameState) s.CreateObject("Game")->AddComponent<GameManager>();
            if (w.consentManager) s.CreateObject("Consent")->AddComponent<GDPRManager>();
        };
        game = std::make_unique<HeadlessGame>(o);
        // Runs one frame, so a test gets a scene whose components have begun to work.
        game->Step();
    }
    // Uses the test's own folder. Booting twice through it, or with the same path, continues the
    // same save.
    void Boot(World w = World{}) { Boot(dir.path(), w); }
    std::filesystem::path Journal() const {
        return dir / std::string(AnalyticsManager::kJournalFileName);
    }
};

TEST_F(AnalyticsManagerTest, OneInstanceSurvivesAndASecondCopyDestroysItself) {
    Boot(dir.path(), {.gameState = false, .scripted = false});
    AnalyticsManager* first = AnalyticsManager::Instance();
    ASSERT_NE(first, nullptr);
    // Being persistent lets the manager outlive a change of scene.
    EXPECT_TRUE(first->gameObject()->persistent());
    GameObject* copy = game->scene().CreateObject("Analytics2");
    copy->AddComponent<AnalyticsManager>();
    // The copy removes itself during this frame, so looking it up any earlier could still find it.
    game->Step();
    EXPECT_EQ(AnalyticsManager::Instance(), first);
    EXPECT_EQ(game->scene().Find("Analytics2"), nullptr);
}

TEST_F(AnalyticsManagerTest, JournalInAWritableFolderMakesTheServiceAvailable) {
    // Without the scripted services the manager falls back on the journal in this folder.
    Boot(dir.path(), {.gameState = false, .scripted = false});
    game->Step();
    AnalyticsManager* a = AnalyticsManager::Instance();
    EXPECT_TRUE(a->isAnalyticsInitialized());
    EXPECT_FALSE(a->isAnalyticsInitializedError());
    EXPECT_TRUE(std::filesystem::exists(Journal())) << "the started services wrote their start";
}

TEST_F(AnalyticsManagerTest, UnwritableDataFolderRaisesTheErrorFlag) {
    // A regular file where the folder should be: nothing can be created below it, even as root.
    test::WriteFile(dir / "occupied", "x");
    // Capturing starts before the boot, since the warning is logged while the services start.
    test::LogCapture log;
    Boot(dir / "occupied", {.gameState = false, .scripted = false});
    game->Step();
    AnalyticsManager* a = AnalyticsManager::Instance();
    EXPECT_FALSE(a->isAnalyticsInitialized());
    EXPECT_TRUE(a->isAnalyticsInitializedError());
    EXPECT_TRUE(log.Contains("analytics stays off"));
}

TEST_F(AnalyticsManagerTest, StalePropertiesAreSentOnceEveryThreeSeconds) {
    Boot();
    // Collects every property call since the boot, so the counts below add up over the whole test.
    auto properties = [&] {
        std::vector<std::string> out;
        for (const auto& c : control->record->calls)
            if (c.event == "user_property") out.push_back(Describe(c));
        return out;
    };
    game->RunFor(2.8);
    EXPECT_TRUE(properties().empty()) << "the first send waits 3 s";
    // Takes the total from 2.8 s to 3.1 s, just past the first send.
    game->RunFor(0.3);
    EXPECT_EQ(properties(), (std::vector<std::string>{"A user_property user_level=1",
                                                      "A user_property play_count=1",
                                                      "A user_property hc_count=0"}));
    // The send clears the flag, so the next round has nothing to do until something changes.
    EXPECT_FALSE(AnalyticsManager::forceUpdateProperties);

    // Covers a whole further round, in which the total must stay at three.
    game->RunFor(3.0);
    EXPECT_EQ(properties().size(), 3u) << "nothing changed: nothing sent";

    GameManager::Instance()->SetLevel(2);
    GameManager::Instance()->AddDiamonds(7, "test");
    game->RunFor(3.1);
    const auto sent = properties();
    // A send carries all three properties even if only some changed: three from the first round
    // and three from this one make six.
    ASSERT_EQ(sent.size(), 6u) << "two changes within 3 s make one send";
    // Index 3 opens the second send. Index 4 is the play count, which is repeated although it did
    // not change.
    EXPECT_EQ(sent[3], "A user_property user_level=2");
    EXPECT_EQ(sent[5], "A user_property hc_count=7");
}

// ---- the game's events, service by service ----

struct EventCase {
    const char* name;
    std::function<void()> fire;
    std::vector<std::string> expected;
};

class GameEvents : public AnalyticsManagerTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(GameEvents, ReachTheServicesWithTheirNamesAndParametersInOrder) {
    Boot();
    // Drops the calls made while starting, so the record holds only what the action causes.
    control->record->calls.clear();
    GetParam().fire();
    EXPECT_EQ(Sent(*control->record), GetParam().expected);
}

// The stamps that many analytics events carry. The elapsed time shows as * because it depends on
// the running game, while the session is the integer 1 on a new save.
const std::string kStamps = " time_elapsed=* session=1i";

// Each case boots on a new save, so events sent once per save show up again: first_level_completed
// appears even for level 25, as no earlier level was reported there. The expected lists also fix
// the order between services. The tax video, for example, goes to social first, then analytics,
// then attribution twice, and ends with two more analytics events.
INSTANTIATE_TEST_SUITE_P(
    AnalyticsManagerTest, GameEvents,
    ::testing::Values(
        EventCase{"LevelTen",
                  [] { EventsManager::PlayerLevelUp(10); },
                  {"A first_level_completed" + kStamps, "A level_up level=10i" + kStamps,
                   "A completed_level_10 current_SC=0.000000f current_HC=0i", "T af_level_10"}},
        EventCase{"LevelTwentyFiveHasNoAttributionEvent",
                  [] { EventsManager::PlayerLevelUp(25); },
                  {"A first_level_completed" + kStamps, "A level_up level=25i" + kStamps,
                   "A completed_level_25 current_SC=0.000000f current_HC=0i"}},
        EventCase{"LevelSevenIsNoMilestone",
                  [] { EventsManager::PlayerLevelUp(7); },
                  {"A first_level_completed" + kStamps, "A level_up level=7i" + kStamps}},
        EventCase{"LocationSevenHasTwoDigits",
                  [] { EventsManager::GamePassLocation(7); },
                  {"A completed_location_07" + kStamps}},
        EventCase{"LocationTwelve",
                  [] { EventsManager::GamePassLocation(12); },
                  {"A completed_location_12" + kStamps}},
        EventCase{"FailedTaxVideo",
                  [] { EventsManager::WatchRewarded("tax", false); },
                  {"S ad_reward_tax", "A ad_reward_tax" + kStamps, "T ad_reward", "T ad_show",
                   "A ad_watch placement=reward success=false type=tax",
                   "A ad_offer engagement=TriedAd type=tax"}},
        EventCase{"WatchedVideoWithoutPlacement",
                  [] { EventsManager::WatchRewarded("", true); },
                  {"T ad_reward", "T ad_show", "A ad_watch placement=reward success=true type="}},
        EventCase{"WaveWon",
                  [] { EventsManager::WaveDestroyed(2, 5, 13); },
                  {"A wave_destroyed location=2i wave=5i level=13i"}},
        EventCase{"DiamondsEarnedAndSpent",
                  [] {
                      // Both amounts are sent as positive integers; what tells earning from
                      // spending is the event name and the item.
                      EventsManager::PlayerEarnHC(40);
                      EventsManager::PlayerSpendHC(15, "booster_double_speed");
                  },
                  {"A earn_virtual_currency virtual_currency_name=HC value=40i",
                   "A spend_virtual_currency item_name=booster_double_speed "
                   "virtual_currency_name=HC value=15i"}},
        EventCase{"OffersIgnored",
                  [] {
                      // The two calls differ only in the engagement they report: a closed window
                      // is IgnoredPopup, a passed-over offer is IgnoredAd.
                      EventsManager::IgnoreRewardedWindow("dragon_gold");
                      EventsManager::IgnoreRewarded("levelup");
                  },
                  {"A ad_offer engagement=IgnoredPopup type=dragon_gold",
                   "A ad_offer engagement=IgnoredAd type=levelup"}},
        EventCase{"HeroUnlockedTwiceIsFirstOnce",
                  [] {
                      // Three events from two calls: the plain unlock is sent both times, the
                      // first-unlock event only with the first.
                      EventsManager::GameUnlockHero();
                      EventsManager::GameUnlockHero();
                  },
                  {"A warrior_unlocked" + kStamps, "A first_warrior_unlocked" + kStamps,
                   "A warrior_unlocked" + kStamps}},
        EventCase{"TutorialAndItsStages",
                  [] {
                      // Repeating a stage sends nothing new, so the three calls give one stage
                      // event and one completion for analytics.
                      EventsManager::TutorialStageCompleted("first_upgrade");
                      EventsManager::TutorialStageCompleted("first_upgrade");
                      EventsManager::TutorialCompleted();
                  },
                  {"A tutorial_stage_first_upgrade" + kStamps, "A tutorial_complete" + kStamps,
                   "S tutorial_complete"}},
        EventCase{"LaunchedFromANotification",
                  [] { EventsManager::LaunchFromNotification(); },
                  {"A launch_from_notif" + kStamps, "S launch_from_notif"}},
        EventCase{"AdServiceOutcomesGoToTheSocialSdk",
                  [] {
                      // Neither outcome goes to analytics or attribution.
                      EventsManager::RewardedShown();
                      EventsManager::RewardedFailed();
                  },
                  {"S rewarded_shown", "S rewarded_failed"}}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST_F(AnalyticsManagerTest, WithoutTheGameStateAnalyticsEventsAreDroppedButTheOthersGo) {
    // The scripted services are up and nobody has refused, so the missing game state is the only
    // thing holding events back.
    Boot(dir.path(), {.gameState = false});
    control->record->calls.clear();
    // With the game state this call would also send three analytics events; here only the social
    // and attribution ones are left.
    EventsManager::WatchRewarded("tax", true);
    EXPECT_EQ(Sent(*control->record),
              (std::vector<std::string>{"S ad_reward_tax", "T ad_reward", "T ad_show"}))
        << "the stamps cannot be read without the game state";
}

TEST_F(AnalyticsManagerTest, OnceOnlyEventsStaySentAcrossARestartOfTheSameSave) {
    Boot(dir.path(), {.scripted = false});
    EventsManager::GamePassLocation(3);
    // Same location in the same run: the marker set by the first call stops this one.
    EventsManager::GamePassLocation(3);
    EventsManager::GameUnlockHero();
    // Quitting comes before the reset below, so the second run can rely only on what was saved in
    // the folder.
    game->Quit();
    game.reset();
    test::ResetGameGlobals();

    // Boots on the same folder, so both the save and the journal go on from the first run.
    Boot(dir.path(), {.scripted = false});
    EventsManager::GamePassLocation(3);
    EventsManager::GameUnlockHero();
    EventsManager::GamePassLocation(4);

    std::vector<std::string> events;
    // Finding the prefix at position 0 means "starts with"; the space after it keeps out services
    // whose names merely contain the word.
    for (const std::string& e : JournalEvents(Journal()))
        if (e.rfind("analytics ", 0) == 0) events.push_back(e);
    // Both runs are in one journal. Location 3 and the first unlock appear once, from the first
    // run, while the plain unlock appears once for each run.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "analytics completed_location_03", "analytics warrior_unlocked",
                          "analytics first_warrior_unlocked", "analytics warrior_unlocked",
                          "analytics completed_location_04"}));
}

// ---- consent ----

TEST_F(AnalyticsManagerTest, ADeclinedPlayerGetsNoJournalAndALaterYesSendsOnlyNewEvents) {
    // The question was answered in an earlier session and the answer for analytics was no.
    Boot(dir.path(),
         {.scripted = false, .consentManager = true, .initialSet = 1, .allowAnalytics = 0});
    EventsManager::GamePassLocation(5);
    EventsManager::PlayerLevelUp(5);
    EventsManager::WatchRewarded("tax", true);
    // Marks the properties as stale while sending is forbidden. The mark has to survive the 3.5 s
    // below, which include a send time.
    AnalyticsManager::forceUpdateProperties = true;
    game->RunFor(3.5);
    EXPECT_FALSE(std::filesystem::exists(Journal()))
        << "nothing is written for a player who declined";
    EXPECT_FALSE(SaveHandler::IntKeyExists("analytics_completed_location_05"))
        << "a dropped event leaves no once-only marker";
    EXPECT_FALSE(AnalyticsManager::Instance()->servicesStarted());

    // Turns analytics from off to on, and the frames after it give the services time to start.
    GDPRManager::Instance()->ToggleAnalytics();
    game->RunFor(0.5);
    EXPECT_TRUE(AnalyticsManager::Instance()->servicesStarted());
    // The same location as before the yes. It can be sent now because the dropped attempt left no
    // marker.
    EventsManager::GamePassLocation(5);
    EventsManager::WaveDestroyed(0, 2, 5);
    // Long enough for one property send to fall due.
    game->RunFor(3.1);

    std::vector<std::string> events;
    int properties = 0;
    for (const std::string& e : JournalEvents(Journal())) {
        // Properties are counted apart from the events, since their place in the journal depends
        // on the timer.
        if (e == "analytics user_property")
            ++properties;
        else if (e.find(" init") == std::string::npos && e != "social activate_app")
            events.push_back(e);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"analytics completed_location_05",
                                                "analytics wave_destroyed"}))
        << "the events dropped before the yes are not sent after it";
    EXPECT_EQ(properties, 3) << "properties marked stale while declined go once allowed";
}

TEST_F(AnalyticsManagerTest, TurningAnalyticsOffStopsEveryServiceFromTheNextSend) {
    // Here the saved answer is yes, so the services start without a question.
    Boot(dir.path(), {.consentManager = true, .initialSet = 1, .allowAnalytics = 1});
    game->RunFor(0.5);
    EventsManager::TutorialCompleted();
    // Turns analytics off; no frame is run before the next events, so the change has to work at
    // once.
    GDPRManager::Instance()->ToggleAnalytics();
    EventsManager::TutorialCompleted();
    // A rewarded video normally reaches all three services, so this one call shows that each of
    // them has stopped.
    EventsManager::WatchRewarded("tax", false);
    EXPECT_EQ(Sent(*control->record),
              (std::vector<std::string>{"A tutorial_complete" + kStamps, "S tutorial_complete"}));
}

TEST_F(AnalyticsManagerTest, OnAFirstLaunchTheServicesStartOnlyAfterTheAnswer) {
    // Neither flag is saved, which is how the consent manager meets a new player.
    Boot(dir.path(), {.consentManager = true});
    game->RunFor(1.0);
    AnalyticsManager* a = AnalyticsManager::Instance();
    EXPECT_TRUE(a->isAnalyticsInitialized())
        << "the check needs no consent: remote config need not wait";
    EXPECT_FALSE(a->servicesStarted());
    // The dependency check alone has run; the three services that need a yes have received
    // nothing, not even a start.
    EXPECT_TRUE(control->record->Of("game_analytics").empty());
    EXPECT_TRUE(control->record->Of("attribution").empty());
    EXPECT_TRUE(control->record->Of("social").empty());

    // Stands for the player's answer, and the half second after it lets the services start.
    GDPRManager::Instance()->AllowAll();
    game->RunFor(0.5);
    EXPECT_TRUE(a->servicesStarted());
    ASSERT_EQ(control->record->Of("game_analytics").size(), 1u);
    const auto attribution = control->record->Of("attribution");
    // The key has to be set before the start call, so both the number of calls and their order are
    // checked.
    ASSERT_EQ(attribution.size(), 2u);
    EXPECT_EQ(attribution[0].event, "set_developer_key");
    EXPECT_EQ(Describe(attribution[1]), "T init key=" + std::string(BuiltInAttributionDevKey()) +
                                            " callback_object=AnalyticsManager");
    EXPECT_EQ(BuiltInAttributionDevKey().size(), 22u);
    EXPECT_EQ(control->record->Events("social"), std::vector<std::string>{})
        << "started, nothing sent";
    EXPECT_TRUE(SocialManager::Instance()->isInited());
}

TEST_F(AnalyticsManagerTest, ASavedNoHoldsInASceneWithoutTheConsentManager) {
    // No consent manager is created, so the refusal has to come from the saved flags themselves.
    Boot(dir.path(), {.initialSet = 1, .allowAnalytics = 0});
    game->RunFor(0.5);
    EventsManager::TutorialCompleted();
    EXPECT_TRUE(control->record->calls.size() <= 2u) << "no more than the dependency check";
    EXPECT_TRUE(Sent(*control->record).empty());
}

// ---- service start-up ----

TEST_F(AnalyticsManagerTest, ADependencyCheckAnsweredOnAnotherThreadOpensAnalyticsThen) {
    // The answer given by the dependency check and whether analytics should open because of it.
    struct Case {
        DependencyStatus status;
        bool available;
    };
    for (Case c :
         {Case{DependencyStatus::Available, true}, Case{DependencyStatus::Unavailable, false}}) {
        SCOPED_TRACE(c.available ? "available" : "unavailable");
        // A new control for each round gives an empty record, and its option must be set before
        // the boot that uses it.
        control = std::make_shared<ScriptedAnalyticsControl>();
        control->options.answerAtOnce = false;
        Boot();
        // Fired while the check is still unanswered. Level 3 must not turn up later, whatever the
        // answer is.
        EventsManager::PlayerLevelUp(3);
        EXPECT_TRUE(control->record->Events("analytics").empty())
            << "not ready: dropped, not queued";

        // Joining at once means the answer has been delivered in full before the checks below, and
        // no frame is run in between. The control is copied into the thread, so it stays alive
        // there.
        std::thread([control = control, c] { control->AnswerDependencies(c.status); }).join();
        AnalyticsManager* a = AnalyticsManager::Instance();
        EXPECT_EQ(a->isAnalyticsInitialized(), c.available);
        EXPECT_EQ(a->isAnalyticsInitializedError(), !c.available);
        EventsManager::PlayerLevelUp(4);
        // The first-level event comes with level 4, so the dropped level 3 did not use it up.
        // After an unavailable answer nothing is sent at all.
        const std::vector<std::string> expected =
            c.available ? std::vector<std::string>{"first_level_completed", "level_up"}
                        : std::vector<std::string>{};
        EXPECT_EQ(control->record->Events("analytics"), expected);
        // Levels 3 and 4 have no attribution event, so nothing is expected there in either round.
        EXPECT_EQ(control->record->Events("attribution").size(), 0u);
        // The next round boots again, so the game and then the globals are cleared here, in the
        // same order as in TearDown.
        game.reset();
        test::ResetGameGlobals();
    }
}

TEST_F(AnalyticsManagerTest, ASocialSdkThatFailsToStartIsLoggedAndSendsNothing) {
    // Has to be set before the boot, because the social service starts during the frames that
    // follow.
    control->options.socialSucceeds = false;
    test::LogCapture log;
    Boot();
    game->RunFor(0.5);
    EXPECT_TRUE(log.Contains("social: the SDK failed to start"));
    EXPECT_FALSE(SocialManager::Instance()->isInited());
    // This event normally goes to both analytics and social, so an empty social list shows that
    // the failed service was passed over.
    EventsManager::TutorialCompleted();
    EXPECT_TRUE(control->record->Events("social").empty());
}

}  // namespace
}  // namespace km
