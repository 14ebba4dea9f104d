/*
 * Checks how ParseCommandLine turns a list of arguments into options or into an error text. The
 * tests of good lines first assert that options are present, since reading them otherwise would be
 * invalid, and print the error if they are not. The bad lines are a table run through one
 * parameterised test, which expects no options and a message containing a given fragment. The
 * parser gets its arguments without the program's name, and no game is started.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace km {
namespace {

TEST(CommandLine, ReadsEveryFlag) {
    auto r = ParseCommandLine({"--headless", "--data-dir", "/tmp/x",     "--seed", "42",
                               "--run",      "2.5",        "--scene",    "battle", "--screenshot",
                               "a.png",      "--at",       "3",          "--size", "720x960",
                               "--stats",    "s.json",     "--no-vsync", "--ads",  "fail"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_TRUE(r.options->headless);
    EXPECT_EQ(r.options->dataDir, "/tmp/x");
    EXPECT_EQ(r.options->seed, 42u);
    // The run length is itself optional, because a game without --run has no set end. The same
    // holds for the autoplay length in the next test.
    EXPECT_DOUBLE_EQ(*r.options->runSeconds, 2.5);
    EXPECT_EQ(r.options->scene, "battle");
    EXPECT_EQ(r.options->screenshot, "a.png");
    EXPECT_DOUBLE_EQ(r.options->screenshotAt, 3);
    EXPECT_EQ(r.options->width, 720);
    EXPECT_EQ(r.options->height, 960);
    EXPECT_EQ(r.options->statsFile, "s.json");
    EXPECT_FALSE(r.options->vsync);
    EXPECT_EQ(r.options->ads, AdsMode::Fail);
}

TEST(CommandLine, ReadsTheScriptedPlayersFlags) {
    auto r =
        ParseCommandLine({"--autoplay", "1200", "--video-share", "0.25", "--progress", "p.jsonl"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_DOUBLE_EQ(*r.options->autoplaySeconds, 1200);
    EXPECT_DOUBLE_EQ(r.options->videoShare, 0.25);
    EXPECT_EQ(r.options->progressFile, "p.jsonl");
    // Without --video-share the scripted player gets a share of one half.
    EXPECT_DOUBLE_EQ(ParseCommandLine({"--autoplay", "5"}).options->videoShare, 0.5);
    EXPECT_EQ(ParseCommandLine({"--from-notification", "reminder-3"}).options->fromNotification,
              "reminder-3");
}

TEST(CommandLine, ScreenshotTapsInTimeOrder) {
    // A tap is written as x,y@seconds. Fractions are allowed in the position and the time, and the
    // option may be repeated as long as the times do not go backwards.
    auto r = ParseCommandLine({"--tap", "270,480@1.5", "--tap", "100.5,20@2"});
    ASSERT_TRUE(r.options) << r.error;
    ASSERT_EQ(r.options->taps.size(), 2u);
    EXPECT_FLOAT_EQ(r.options->taps[0].x, 270);
    EXPECT_FLOAT_EQ(r.options->taps[0].y, 480);
    EXPECT_DOUBLE_EQ(r.options->taps[0].at, 1.5);
    EXPECT_FLOAT_EQ(r.options->taps[1].x, 100.5);
}

TEST(CommandLine, AdsModes) {
    EXPECT_FALSE(ParseCommandLine({}).options->ads)
        << "without the flag the provider keeps its setting";
    for (auto [text, mode] :
         {std::pair{"ok", AdsMode::Ok}, {"none", AdsMode::None}, {"fail", AdsMode::Fail}}) {
        // The words must match in lower case: the table of errors below includes OK, which is
        // refused.
        auto r = ParseCommandLine({"--ads", text});
        ASSERT_TRUE(r.options) << r.error;
        EXPECT_EQ(r.options->ads, mode) << text;
    }
}

// One refused line. The message is a fragment, so the wording after it can change without breaking
// the test. GoogleTest finds PrintTo through the type and shows the case's name in its output
// instead of raw bytes.
struct BadLine {
    const char* name;
    std::vector<std::string> args;
    const char* message;
    friend void PrintTo(const BadLine& b, std::ostream* os) { *os << b.name; }
};

class CommandLineErrors : public ::testing::TestWithParam<BadLine> {};

// Both halves matter: a bad value must not leave partly filled options behind, and the reason must
// name the option at fault.
TEST_P(CommandLineErrors, AreRefusedWithAReason) {
    auto r = ParseCommandLine(GetParam().args);
    EXPECT_FALSE(r.options);
    EXPECT_NE(r.error.find(GetParam().message), std::string::npos) << r.error;
}

// The cases sit at the edges of what is accepted. 4294967296 is 2^32, one more than a 32-bit
// unsigned seed can hold. Trailing text as in 3s or 540x960px catches a parser that stops at the
// first character it cannot read. The combinations near the end are made of values that are valid
// alone and refused together.
INSTANTIATE_TEST_SUITE_P(
    Flags, CommandLineErrors,
    ::testing::Values(
        BadLine{"Unknown", {"--fast"}, "unknown option '--fast'"},
        BadLine{"MissingValue", {"--seed"}, "--seed needs"},
        BadLine{"SeedNotNumber", {"--seed", "abc"}, "--seed needs"},
        BadLine{"SeedTooLarge", {"--seed", "4294967296"}, "--seed needs"},
        BadLine{"NegativeRun", {"--run", "-1"}, "--run needs"},
        BadLine{"RunTrailingText", {"--run", "3s"}, "--run needs"},
        BadLine{"InfiniteRun", {"--run", "inf"}, "--run needs"},
        BadLine{"EmptyDataDir", {"--data-dir", ""}, "--data-dir needs"},
        BadLine{"SizeWithoutX", {"--size", "540"}, "--size needs"},
        BadLine{"SizeTooSmall", {"--size", "10x960"}, "--size needs"},
        BadLine{"SizeTrailingText", {"--size", "540x960px"}, "--size needs"},
        BadLine{"SizeNegative", {"--size", "-540x960"}, "--size needs"},
        BadLine{"EmptyStats", {"--stats", ""}, "--stats needs"},
        BadLine{"AdsMissing", {"--ads"}, "--ads needs"},
        BadLine{"AdsUnknown", {"--ads", "OK"}, "--ads needs ok, none or fail"},
        BadLine{"AutoplayNegative", {"--autoplay", "-5"}, "--autoplay needs"},
        BadLine{"VideoShareAboveOne",
                {"--autoplay", "5", "--video-share", "1.5"},
                "--video-share needs a share from 0 to 1"},
        BadLine{"ProgressWithoutAutoplay", {"--progress", "p.jsonl"}, "go with --autoplay"},
        BadLine{"AutoplayAndRun", {"--autoplay", "5", "--run", "5"}, "exclude each other"},
        BadLine{"TapWithoutTime", {"--tap", "270,480"}, "--tap needs"},
        BadLine{"TapTrailingText", {"--tap", "270,480@1s"}, "--tap needs"},
        BadLine{"TapNegativeTime", {"--tap", "270,480@-1"}, "--tap needs"},
        BadLine{"TapsOutOfOrder", {"--tap", "1,1@2", "--tap", "1,1@1"}, "in time order"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace km
