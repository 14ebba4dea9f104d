/*
 * Checks how a launch schedules three reminders, one, three and seven days ahead, and how it
 * recognises that a reminder started it. The manager hands the reminders to a notification
 * service; the desktop one keeps them in a JSON file and turns them into systemd timers through a
 * command runner. Here the runner is a fake that records commands, so their content and order can
 * be compared. The temporary folder and the fake outlive a single game, which lets one test launch
 * several times against the schedule of the run before. The last test uses the real process runner
 * instead.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Clock.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "platform/DesktopNotifications.h"
#include "platform/ScriptedAnalytics.h"
#include "platform/ScriptedNotifications.h"
#include "services/AnalyticsManager.h"
#include "services/NotificationsManager.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km {
namespace {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

// Stands in for the programs: records every argv, answers PATH look-ups and exit statuses
// as the test says, and runs nothing.
class FakeRunner : public ICommandRunner {
public:
    std::vector<Argv> runs;
    std::set<std::string> onPath = {"systemctl", "systemd-run", "notify-send"};
    int managerStatus = 0;  // what `systemctl --user show-environment` exits with

    // Commands other than the environment query succeed with 0. The size check comes first because
    // shorter argument lists are recorded too, and reading the third argument of those would go
    // out of bounds.
    int Run(const Argv& argv) override {
        runs.push_back(argv);
        if (argv.size() >= 3 && argv[0] == "systemctl" && argv[2] == "show-environment")
            return managerStatus;
        return 0;
    }
    bool OnPath(std::string_view program) override { return onPath.count(std::string(program)); }

    // Keeps the order in which the commands ran, so an index into the result tells which came
    // first among those of the same program.
    std::vector<Argv> Named(std::string_view program) const {
        std::vector<Argv> out;
        for (const Argv& a : runs)
            if (!a.empty() && a[0] == program) out.push_back(a);
        return out;
    }
};

// Searching backwards from position 0 can match only at the start of the argument. With the prefix
// "--unit=", the argument "--unit=kettlemark-reminder-1" gives "kettlemark-reminder-1". A missing
// argument gives an empty string, the same as one with nothing after the prefix.
std::string ArgStartingWith(const Argv& argv, std::string_view prefix) {
    for (const std::string& a : argv)
        if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
    return {};
}

// The wall clock is set from this, so due times can be worked out exactly and do not depend on the
// day the tests run.
const DateTime kFirstLaunch = DateTime::FromCivil(2026, 1, 5, 12, 0, 0);

class NotificationsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Shared between the test and each service it creates, so the recorded commands can still be
    // read after a game has ended, and they add up over launches unless cleared.
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
    std::unique_ptr<HeadlessGame> game;

    void SetUp() override { test::ResetGameGlobals(); }
    // The game goes first, so that no component is left to change the globals after they are
    // reset. The launch notification is set through a static call and would otherwise reach into
    // the next test.
    void TearDown() override {
        game.reset();
        NotificationsManager::SetLaunchNotification("");
        test::ResetGameGlobals();
    }

    fs::path ScheduleFile() const {
        return dir / std::string(DesktopNotifications::kScheduleFileName);
    }

    // With the worker switched off, the commands and the file are finished when the service call
    // returns, so tests can inspect both right after Launch.
    std::unique_ptr<DesktopNotifications> Desktop(std::string launchId = "") {
        DesktopNotifications::Options o;
        o.scheduleFile = ScheduleFile().string();
        o.files = NotificationsManager::StoreFileAccess();
        o.runner = runner;
        o.launchId = std::move(launchId);
        o.runOnWorker = false;
        return std::make_unique<DesktopNotifications>(std::move(o));
    }

    // Starts the game with the manager on the given service, as a launch at `at`.
    void Launch(std::unique_ptr<INotificationService> service, DateTime at = kFirstLaunch,
                std::shared_ptr<ScriptedAnalyticsControl> analytics = nullptr, uint32_t seed = 1) {
        // The old game must be gone before the new one is built. Assigning alone would construct
        // the new game first, and two would share the globals and the data folder for a while.
        game.reset();
        HeadlessGame::Options o;
        o.seed = seed;
        o.dataDir = dir.path();
        o.frameDelta = 0.05;
        o.wallClock = at;
        // The service is captured by reference and moved out below, so this function can run just
        // once and has to do so before Launch returns.
        o.boot = [&service, analytics](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            if (analytics) {
                auto* a = s.CreateObject("Analytics")->AddComponent<AnalyticsManager>();
                a->UseServices(CreateScriptedAnalytics(analytics));
                // The events carry the game state's stamps.
                s.CreateObject("Game")->AddComponent<GameManager>();
            }
            auto* m = s.CreateObject("Reminders")->AddComponent<NotificationsManager>();
            m->UseService(std::move(service));
        };
        game = std::make_unique<HeadlessGame>(o);
        // One frame is enough for the manager to schedule; the tests look at the result without
        // stepping further, unless a worker is involved.
        game->Step();
    }

    // Parsing with exceptions off gives a discarded value for damaged text, and that is not an
    // object. Tests therefore assert is_object before they read fields.
    nlohmann::json ScheduleDocument() const {
        return nlohmann::json::parse(test::ReadFile(ScheduleFile()), nullptr, false);
    }
};

TEST_F(NotificationsTest, EveryLaunchReplacesTheThreeRemindersWithOnesTimedFromIt) {
    // Two days and five hours later is 7 January, 17:00. The first reminder of the earlier launch
    // was due on 6 January, but those for 8 and 12 January are still ahead, so this launch has
    // live timers to replace.
    const DateTime second = kFirstLaunch.AddSeconds(2 * 86400.0 + 3600.0 * 5);
    for (DateTime launch : {kFirstLaunch, second}) {
        SCOPED_TRACE(launch.ToInvariantText());
        // The runner is shared by both launches, so without this the second pass would count the
        // commands of the first as well.
        runner->runs.clear();
        Launch(Desktop(), launch);

        // The old timers go first, by pattern, so nothing the last run left stays behind.
        std::vector<Argv> systemctl = runner->Named("systemctl");
        // The first of the three is the query whether the user manager answers; the other two
        // clear the old units.
        ASSERT_EQ(systemctl.size(), 3u);
        EXPECT_EQ(systemctl[1], (Argv{"systemctl", "--user", "stop", "kettlemark-reminder-*.timer",
                                      "kettlemark-reminder-*.service"}));
        // A failed unit stays loaded under its name, and systemd then refuses a new transient unit
        // of that name. Stopping alone does not clear it.
        EXPECT_EQ(systemctl[2],
                  (Argv{"systemctl", "--user", "reset-failed", "kettlemark-reminder-*"}));
        auto stop = std::find(runner->runs.begin(), runner->runs.end(), systemctl[1]);
        auto firstTimer = std::find_if(runner->runs.begin(), runner->runs.end(),
                                       [](const Argv& a) { return a[0] == "systemd-run"; });
        EXPECT_LT(stop, firstTimer);

        std::vector<Argv> timers = runner->Named("systemd-run");
        ASSERT_EQ(timers.size(), 3u);
        std::set<std::string> bodies;
        // For the first launch, 5 January 12:00, the calendar times are 6, 8 and 12 January, each
        // at 12:00:00.
        const int days[] = {1, 3, 7};
        for (size_t i = 0; i < timers.size(); ++i) {
            const Argv& t = timers[i];
            DateTime::Civil due = launch.AddSeconds(days[i] * 86400.0).ToCivil();
            char calendar[32];
            std::snprintf(calendar, sizeof calendar, "%04d-%02d-%02d %02d:%02d:%02d", due.year,
                          due.month, due.day, due.hour, due.minute, due.second);
            EXPECT_EQ(ArgStartingWith(t, "--on-calendar="), calendar) << "reminder " << i;
            EXPECT_EQ(ArgStartingWith(t, "--unit="),
                      "kettlemark-reminder-" + std::to_string(i + 1));
            // The texts come last, after notify-send's end of options.
            auto dashes = std::find(t.begin(), t.end(), "--");
            // The distance counts the dashes themselves, the title and the body. A text split into
            // several arguments would make it larger.
            ASSERT_EQ(t.end() - dashes, 3) << "title and body after --";
            EXPECT_EQ(dashes[1], "Kettlemark");
            bodies.insert(dashes[2]);
        }
        EXPECT_EQ(bodies.size(), 3u) << "the three calls to arms are all different";

        nlohmann::json doc = ScheduleDocument();
        ASSERT_TRUE(doc.is_object());
        ASSERT_EQ(doc["scheduled"].size(), 3u) << doc.dump();
        // The file keeps the order of scheduling, so its first entry is the reminder for one day
        // after the launch.
        EXPECT_EQ(doc["scheduled"][0]["ticks"].get<int64_t>(), launch.AddSeconds(86400.0).ticks);
        struct stat st {};
        // lstat looks at the path itself; stat would follow a link and report the target as a
        // regular file.
        ASSERT_EQ(lstat(ScheduleFile().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask drops the file type and leaves the permission bits: the owner may read and
        // write, others may do nothing.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(NotificationsTest, TheBodiesComeInEveryOrderAcrossLaunches) {
    std::set<std::string> firstBodies;
    // The loop stops as soon as all three bodies have come first once. The seeds are fixed, so the
    // outcome is the same on each run, and the limit ends the search if one body never leads.
    for (uint32_t seed = 1; seed <= 40 && firstBodies.size() < 3; ++seed) {
        auto service = std::make_unique<ScriptedNotifications>();
        // Ownership moves into the game, and this pointer stays good until the next Launch
        // destroys that game.
        ScriptedNotifications* s = service.get();
        Launch(std::move(service), kFirstLaunch, nullptr, seed);
        ASSERT_EQ(s->scheduled.size(), 3u);
        std::set<std::string> distinct;
        for (const LocalNotification& n : s->scheduled) distinct.insert(n.body);
        EXPECT_EQ(distinct.size(), 3u) << "seed " << seed;
        firstBodies.insert(s->scheduled[0].body);
    }
    EXPECT_EQ(firstBodies.size(), 3u) << "each call to arms can be the first one";
}

struct NoNotifierCase {
    const char* name;
    std::vector<std::string> missing;  // programs not on PATH
    int managerStatus;
};

class NoNotifierTest : public NotificationsTest,
                       public ::testing::WithParamInterface<NoNotifierCase> {};

TEST_P(NoNotifierTest, ScheduleIsKeptAndTheLogSaysSoOnce) {
    // Each case takes away one thing that delivery needs: a program on the path, or a user manager
    // that answers with 0.
    for (const std::string& p : GetParam().missing) runner->onPath.erase(p);
    runner->managerStatus = GetParam().managerStatus;
    test::LogCapture log;
    Launch(Desktop());
    // Further frames give a repeated message the chance to appear before the count below.
    game->Step(3);

    EXPECT_TRUE(runner->Named("systemd-run").empty());
    // Asking whether the manager answers is allowed, but nothing may be stopped or reset when no
    // timers can follow. The loop also passes if systemctl was not run at all.
    for (const Argv& a : runner->Named("systemctl")) EXPECT_EQ(a[2], "show-environment");
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const std::string& l) {
                                return l.find("will not be shown") != std::string::npos;
                            }),
              1);
    nlohmann::json doc = ScheduleDocument();
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["scheduled"].size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Desktops, NoNotifierTest,
                         ::testing::Values(NoNotifierCase{"NoNotifySend", {"notify-send"}, 0},
                                           NoNotifierCase{"NoSystemdRun", {"systemd-run"}, 0},
                                           NoNotifierCase{"UserManagerNotAnswering", {}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotificationsTest, GameRunsWithoutDesktopDeliveryTouchNoProgram) {
    DesktopNotifications::Options o;
    o.scheduleFile = ScheduleFile().string();
    o.files = NotificationsManager::StoreFileAccess();
    // The fake is handed over although it should stay idle, so that a command run by mistake would
    // be recorded.
    o.runner = runner;
    o.runOnWorker = false;
    o.deliver = false;
    Launch(std::make_unique<DesktopNotifications>(std::move(o)));
    EXPECT_TRUE(runner->runs.empty());
    EXPECT_EQ(ScheduleDocument()["scheduled"].size(), 3u);
}

TEST_F(NotificationsTest, WorkerRunsTheCommandsInOrderOffTheFrameThread) {
    DesktopNotifications::Options o;
    o.scheduleFile = ScheduleFile().string();
    o.files = NotificationsManager::StoreFileAccess();
    o.runner = runner;
    auto service = std::make_unique<DesktopNotifications>(std::move(o));
    DesktopNotifications* d = service.get();
    Launch(std::move(service));
    // The worker fills the list of runs and writes the file, so reading either before it is idle
    // would be a race.
    d->WaitIdle();
    // Six commands: the query, stop, reset-failed, and one systemd-run for each of the three
    // reminders.
    ASSERT_EQ(runner->runs.size(), 6u);
    EXPECT_EQ(runner->runs[0][2], "show-environment");
    EXPECT_EQ(runner->runs[1][2], "stop");
    EXPECT_EQ(runner->runs[5][0], "systemd-run");
    nlohmann::json doc = ScheduleDocument();
    ASSERT_TRUE(doc.is_object()) << "the worker wrote the schedule too";
    EXPECT_EQ(doc["scheduled"].size(), 3u);
}

struct DamagedCase {
    const char* name;
    const char* contents;  // nullptr: a link to another file instead
    const char* logged;
};

class DamagedScheduleTest : public NotificationsTest,
                            public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedScheduleTest, IsRebuiltWithTheNewReminders) {
    const fs::path elsewhere = dir / "elsewhere.txt";
    if (GetParam().contents) {
        test::WriteFile(ScheduleFile(), GetParam().contents);
    } else {
        test::WriteFile(elsewhere, "keep me");
        // Writing through the link would overwrite the other file. The launch must put a regular
        // file in the link's place and leave the target's text alone.
        fs::create_symlink(elsewhere, ScheduleFile());
    }
    test::LogCapture log;
    // Id 1 would count as a reminder in a sound schedule. The case without a time even lists that
    // id, so one bad entry has to discredit it.
    Launch(Desktop("1"));

    EXPECT_TRUE(log.Contains(GetParam().logged));
    auto* manager = NotificationsManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->launchFromNotif) << "a damaged schedule names no reminder of ours";
    EXPECT_EQ(runner->Named("systemd-run").size(), 3u);
    EXPECT_FALSE(fs::is_symlink(ScheduleFile()));
    nlohmann::json doc = ScheduleDocument();
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["scheduled"].size(), 3u);
    if (!GetParam().contents) {
        EXPECT_EQ(test::ReadFile(elsewhere), "keep me");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedScheduleTest,
    ::testing::Values(
        DamagedCase{"NotJson", "{\"scheduled\": [", "damaged"},
        DamagedCase{"ListMissing", "{\"version\": 1}", "damaged"},
        DamagedCase{"EntryWithAForeignId",
                    R"({"scheduled":[{"id":"../x","channel":"Kettlemark","title":"t","body":"b",)"
                    R"("group":"g","largeIcon":"","smallIcon":"","ticks":1}]})",
                    "damaged"},
        DamagedCase{"EntryWithoutTime",
                    R"({"scheduled":[{"id":"1","channel":"Kettlemark","title":"t","body":"b",)"
                    R"("group":"g","largeIcon":"","smallIcon":""}]})",
                    "damaged"},
        DamagedCase{"LinkToAnotherFile", nullptr, "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LaunchCase {
    const char* name;
    const char* id;  // given with --from-notification
    bool fromNotification;
};

class LaunchFromNotificationTest : public NotificationsTest,
                                   public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchFromNotificationTest, IsReportedOnceTenSecondsAfterStartForOurRemindersOnly) {
    Launch(Desktop());  // the run that scheduled reminders 1 to 3
    game.reset();

    auto analytics = std::make_shared<ScriptedAnalyticsControl>();
    // The id is checked against the file written by the first launch, so that run has to come
    // before this one and use the same folder.
    Launch(Desktop(GetParam().id), kFirstLaunch.AddSeconds(86400.0), analytics);
    NotificationsManager* manager = NotificationsManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->launchFromNotif, GetParam().fromNotification);

    auto reported = [&analytics] {
        std::vector<std::string> events = analytics->record->Events("analytics");
        return std::count(events.begin(), events.end(), "launch_from_notif");
    };
    // At 0.05 seconds a frame this is 190 frames and stops short of the ten seconds. The next
    // second crosses the mark, and the 20 after it would reveal a second report.
    game->RunFor(9.5);
    EXPECT_EQ(reported(), 0) << "not before ten seconds";
    game->RunFor(1.0);
    game->RunFor(20.0);
    EXPECT_EQ(reported(), GetParam().fromNotification ? 1 : 0);
    // The launch was counted against the old schedule, which is now replaced.
    EXPECT_EQ(ScheduleDocument()["scheduled"].size(), 3u);
}

// Having the right form is not enough: 9 is a plain number but was not among 1 to 3. The last id
// begins with a valid 2, so reading just the leading digits would wrongly accept it.
INSTANTIATE_TEST_SUITE_P(Ids, LaunchFromNotificationTest,
                         ::testing::Values(LaunchCase{"ScheduledReminder", "2", true},
                                           LaunchCase{"OrdinaryLaunch", "", false},
                                           LaunchCase{"IdNeverScheduled", "9", false},
                                           LaunchCase{"IdThatIsNotOurs", "2; rm -rf ~", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotificationsTest, ReminderTextsATimerWouldExpandAreRefused) {
    auto service = Desktop();
    DesktopNotifications* d = service.get();
    Launch(std::move(service));
    // Drops the commands of the launch itself, so the list stays empty only if the refused
    // reminders start nothing.
    runner->runs.clear();
    // Systemd replaces variables after a dollar sign and specifiers after a percent sign, and
    // treats backslashes as escapes. Each body holds one such character or a line break, while the
    // title stays valid, so the body must be the cause of the refusal.
    for (const char* body : {"Pay $HOME now", "100% loot", "line\nbreak", "back\\slash"}) {
        std::optional<LocalNotification> n = d->CreateNotification("Kettlemark");
        ASSERT_TRUE(n);
        n->title = "Kettlemark";
        n->body = body;
        EXPECT_FALSE(d->Schedule(*n)) << body;
    }
    EXPECT_TRUE(runner->runs.empty());
    // The three reminders of the launch remain; a refused one is not added to the schedule.
    EXPECT_EQ(d->Scheduled().size(), 3u);
}

// The real runner, on harmless programs only: it must report exit statuses, a program that
// cannot start, and one that hangs, without a shell and without waiting for ever.
TEST(ProcessRunner, ReportsStatusesAndEndsWhatOverrunsItsTime) {
    // Programs get 0.3 seconds, which is plenty for the quick ones below and far too little for
    // the sleep.
    auto runner = CreateProcessRunner(0.3);
    EXPECT_EQ(runner->Run({"true"}), 0);
    EXPECT_EQ(runner->Run({"false"}), 1);
    EXPECT_EQ(runner->Run({"sh", "-c", "exit 7"}), 7);
    // A failed start gives -1, as does an empty argument list, which keeps both apart from the
    // exit statuses of programs that ran.
    EXPECT_EQ(runner->Run({"kettlemark-no-such-program"}), -1);
    EXPECT_EQ(runner->Run({}), -1);
    // One argument stays one argument: no shell splits or expands it.
    EXPECT_EQ(runner->Run({"test", "a b; exit 3", "=", "a b; exit 3"}), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runner->Run({"sleep", "5"}), -1);
    // The bound lies between the 0.3 second limit and the full 5 seconds: a slow machine still
    // passes, but waiting for the sleep to end does not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    EXPECT_TRUE(runner->OnPath("sh"));
    EXPECT_FALSE(runner->OnPath("kettlemark-no-such-program"));
    EXPECT_FALSE(runner->OnPath("/bin/sh")) << "names only, never paths";
    EXPECT_FALSE(runner->OnPath(""));
}

}  // namespace
}  // namespace km
