// The event journal the analytics services write on this platform: whole JSON lines in
// order, rotation at 1 MB keeping three files, and the store's care with whatever lies under
// its name (a link, a folder, a damaged line).

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/EventJournal.h"
#include "platform/IAnalyticsService.h"
#include "support/TempDir.h"

namespace km {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Reads a journal and checks each line as it goes. An empty file gives an empty list, and the
// newline after the last line adds no extra entry.
std::vector<json> Lines(const fs::path& file) {
    std::istringstream in(test::ReadFile(file));
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);) {
        // With exceptions turned off, a bad line comes back as a discarded value, so the
        // expectation below can print its text instead of the test ending in a throw.
        json parsed = json::parse(line, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << "not a JSON line: " << line;
        lines.push_back(parsed);
    }
    return lines;
}

class AnalyticsJournalTest : public ::testing::Test {
protected:
    // A new folder for each test, so no journal is left over from another one.
    test::TempDir dir;
    fs::path journal() const { return dir / std::string(EventJournal::kFileName); }
};

TEST_F(AnalyticsJournalTest, ServicesAppendOneWholeLinePerCallInOrderWithTypedParameters) {
    // The three services write to one file, which is why their calls can be compared as a single
    // sequence.
    AnalyticsServices s = CreateJournalAnalytics(dir.path().string());
    s.analytics->LogEvent("level_up", {{"level", int64_t{10}},
                                       {"time_elapsed", 12.5},
                                       {"note", std::string("a \"quoted\"\nline")}});
    s.attribution->TrackEvent("af_level_10", {});
    s.social->LogAppEvent("tutorial_complete");
    s.analytics->SetUserProperty("user_level", "10");

    std::vector<json> lines = Lines(journal());
    // Four calls make four lines. The line break inside the note must be escaped in the JSON, or
    // it would split the first line in two.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["service"], "analytics");
    EXPECT_EQ(lines[0]["event"], "level_up");
    // Parameters keep their order and their types.
    const json& p = lines[0]["parameters"];
    // Parameters are stored as an array of name and value pairs, because the members of a JSON
    // object carry no order.
    ASSERT_EQ(p.size(), 3u) << p.dump();
    EXPECT_EQ(p[0], json({{"name", "level"}, {"value", 10}}));
    EXPECT_EQ(p[1]["value"], 12.5);
    EXPECT_EQ(p[2]["value"], "a \"quoted\"\nline");
    EXPECT_TRUE(lines[0]["time"].is_string());
    EXPECT_EQ(lines[1]["service"], "attribution");
    EXPECT_EQ(lines[1]["event"], "af_level_10");
    EXPECT_EQ(lines[2]["service"], "social");
    EXPECT_EQ(lines[3]["event"], "user_property");
    // A user property is stored as one such pair on its own, not inside an array, and its value
    // stays the string "10".
    EXPECT_EQ(lines[3]["parameters"], json({{"name", "user_level"}, {"value", "10"}}));

    struct stat st {};
    ASSERT_EQ(::stat(journal().c_str(), &st), 0);
    // The mask keeps only the permission bits; 0600 lets the owner read and write and gives group
    // and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the journal is the player's alone";
}

TEST_F(AnalyticsJournalTest, TheAttributionKeyNeverReachesTheJournal) {
    AnalyticsServices s = CreateJournalAnalytics(dir.path().string());
    // The key is handed over twice, here and in Init, and neither call may write it out.
    s.attribution->SetDeveloperKey("kmSecretLookingKey0001");
    s.attribution->Init("kmSecretLookingKey0001", "AnalyticsManager");
    const std::string text = test::ReadFile(journal());
    EXPECT_EQ(text.find("kmSecretLookingKey0001"), std::string::npos) << text;
    // The journal still records that a key was set, so its absence can be told from a key that was
    // held back.
    EXPECT_NE(text.find("\"developer_key_set\":true"), std::string::npos) << text;
}

TEST_F(AnalyticsJournalTest, RotatesAtOneMegabyteKeepingThreeFilesAndLosesNoRecentLine) {
    EventJournal j(dir.path());
    // Each event carries 10,240 bytes of filler, so a file of 1 MB takes about a hundred of them.
    // The 450 events therefore fill four files and leave a fifth part filled.
    const std::string filler(10 * 1024, 'x');
    // About 4.5 MB in all: the journal rotates four times and drops the oldest.
    const int total = 450;
    for (int i = 0; i < total; ++i)
        ASSERT_TRUE(j.Append("analytics", "e" + std::to_string(i), {{"filler", filler}}));

    EXPECT_TRUE(fs::exists(j.Path()));
    EXPECT_TRUE(fs::exists(j.RotatedPath(1)));
    EXPECT_TRUE(fs::exists(j.RotatedPath(2)));
    EXPECT_FALSE(fs::exists(j.RotatedPath(3))) << "three files are kept, no more";
    std::vector<std::string> events;
    // The higher the number, the older the file, so this order reads the events from oldest to
    // newest. Two full files and the part-filled one should hold well over 200 events.
    for (const fs::path& f : {j.RotatedPath(2), j.RotatedPath(1), j.Path()}) {
        EXPECT_LE(fs::file_size(f), EventJournal::kRotateBytes) << f;
        for (const json& line : Lines(f)) events.push_back(line["event"]);
    }
    // The kept files hold one unbroken run of the newest events, oldest first.
    ASSERT_GT(events.size(), 200u);
    EXPECT_EQ(events.back(), "e" + std::to_string(total - 1));
    // Dropping the leading "e" leaves the number: "e250" gives 250. The start is read from the
    // file because it depends on how many lines fit before each rotation.
    const int first = std::stoi(events.front().substr(1));
    for (size_t i = 0; i < events.size(); ++i)
        ASSERT_EQ(events[i], "e" + std::to_string(first + static_cast<int>(i))) << "at " << i;
}

TEST_F(AnalyticsJournalTest, ADamagedLastLineIsKeptAsideAndANewFileStarts) {
    // A crash in the middle of a line, or a hand edit, leaves a last line that is not JSON.
    const std::string damaged =
        "{\"service\":\"analytics\",\"event\":\"ok\"}\n{\"service\":\"analyt";
    test::WriteFile(journal(), damaged);
    test::LogCapture log;
    // The damaged file is already in place when the journal is made, as it would be after a
    // restart.
    EventJournal j(dir.path());
    ASSERT_TRUE(j.Append("analytics", "after", json::object()));

    // The old file is moved aside whole, its good first line included, and not repaired or cut.
    EXPECT_EQ(test::ReadFile(j.RotatedPath(1)), damaged) << "nothing of the old file is lost";
    std::vector<json> lines = Lines(journal());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"], "after");
    EXPECT_TRUE(log.Contains("damaged")) << "the new file is explained in the log";
}

TEST_F(AnalyticsJournalTest, ALinkOrAFolderUnderTheJournalsNameIsNeverWrittenThrough) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*plant)(const fs::path& journal, const fs::path& outside);
    };
    const Case cases[] = {
        {"link to a file",
         [](const fs::path& j, const fs::path& outside) { fs::create_symlink(outside, j); }},
        {"dangling link",
         [](const fs::path& j, const fs::path& outside) {
             // The target does not exist, so writing through this link would create it; the check
             // for ".missing" below looks for just that.
             fs::create_symlink(outside.string() + ".missing", j);
         }},
        {"folder", [](const fs::path& j, const fs::path&) { fs::create_directory(j); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two separate folders, so that the link leads out of the journal's own folder.
        test::TempDir folder, elsewhere;
        const fs::path outside = elsewhere / "victim.txt";
        test::WriteFile(outside, "precious");
        const fs::path j = folder / std::string(EventJournal::kFileName);
        c.plant(j, outside);

        test::LogCapture log;
        EventJournal journal(folder.path());
        EXPECT_FALSE(journal.Append("analytics", "one", json::object()));
        EXPECT_FALSE(journal.Append("analytics", "two", json::object())) << "and it stays refused";
        EXPECT_EQ(test::ReadFile(outside), "precious");
        EXPECT_FALSE(fs::exists(outside.string() + ".missing"))
            << "a dangling link is not followed";
        // Each matching line adds one, as true counts as 1. Two refused appends must still give a
        // total of one.
        size_t mentions = 0;
        for (const std::string& line : log.lines())
            mentions += line.find("analytics journal") != std::string::npos;
        EXPECT_EQ(mentions, 1u) << "logged once, not for every event";
    }
}

TEST_F(AnalyticsJournalTest, AnUnwritableFolderIsReportedOnceAndNeverStopsTheGame) {
    // A regular file where the folder should be: nothing can be made below it, even as root.
    test::WriteFile(dir / "occupied", "x");
    test::LogCapture log;
    EventJournal j(dir / "occupied");
    std::string why;
    // The reason comes back through the argument, while the result only says whether the folder
    // can be used.
    EXPECT_FALSE(j.FolderUsable(why));
    EXPECT_NE(why.find("not a folder"), std::string::npos) << why;
    EXPECT_FALSE(j.Append("analytics", "one", json::object()));
    EXPECT_FALSE(j.Append("analytics", "two", json::object()));
    size_t mentions = 0;
    for (const std::string& line : log.lines())
        mentions += line.find("analytics journal") != std::string::npos;
    EXPECT_EQ(mentions, 1u);
}

TEST_F(AnalyticsJournalTest, TheDependencyCheckMakesTheFolderButNoJournal) {
    // Neither "new" nor "data" exists yet, so the check has to create both levels.
    const fs::path folder = dir / "new" / "data";
    AnalyticsServices s = CreateJournalAnalytics(folder.string());
    // Starts as unavailable, so the test fails if the callback never runs.
    DependencyStatus status = DependencyStatus::Unavailable;
    // The callback writes to a local variable, and the next line reads it without waiting: the
    // journal's check answers before the call returns.
    s.analytics->CheckAndFixDependenciesAsync([&](DependencyStatus st) { status = st; });
    EXPECT_EQ(status, DependencyStatus::Available);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder)) << "a player who never allows analytics never gets a journal";
}

}  // namespace
}  // namespace km
