/*
 * Checks how numbers and durations become screen text. Tables of cases drive the two formatting
 * functions, FormatAmount for short amounts such as 1.23K and FormatTime for clock text such as
 * 2:05. The last group covers the Timer component, which wraps the formatted time in markup, adds
 * a suffix, reports changes and writes to a text widget on the same object.
 */
#include <gtest/gtest.h>

#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "core/Timer.h"
#include "engine/ui/Text.h"
#include "core/Utils.h"
#include "engine/Content.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "support/GameGlobals.h"

namespace km {
namespace {

// Test names may hold only letters, digits and underscores, so "0:05" becomes "0_05". The cast is
// needed because isalnum is undefined for negative char values.
std::string ToName(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return text;
}

// ---- amounts ----

struct AmountCase {
    const char* name;
    double amount;
    int maxPlaces;
    bool roundInt;
    const char* expected;
};

class FormatAmountTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(FormatAmountTest, GivesTheCompactText) {
    const AmountCase& c = GetParam();
    EXPECT_EQ(Utils::FormatAmount(c.amount, c.maxPlaces, c.roundInt), c.expected)
        << "amount " << c.amount << ", maxPlaces " << c.maxPlaces << ", roundInt " << c.roundInt;
}

const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Amounts, FormatAmountTest,
    ::testing::Values(
        AmountCase{"Zero", 0, 3, false, "0"},
        AmountCase{"OneDecimalKept", 5.5, 3, false, "5.5"},
        AmountCase{"Thousands", 1234.5, 3, false, "1.23K"},
        AmountCase{"ThreeDigitsNoDecimals", 123456, 3, false, "123K"},
        AmountCase{"Billions", 2.5e9, 3, false, "2.5B"},
        AmountCase{"RoundedAfterTheThousandsTest", 999.5, 3, false, "1000"},
        AmountCase{"ExactThousand", 1000, 3, false, "1K"},
        AmountCase{"TwoDigitsOneDecimal", 12.345, 3, false, "12.3"},
        AmountCase{"FivePlacesRoundInt", 15300, 5, true, "15.3K"},
        AmountCase{"FivePlacesRoundsUp", 99999, 5, true, "100K"},
        AmountCase{"RoundIntFloors", 1.9, 3, true, "1"},
        AmountCase{"LastSuffix", 1e41, 3, false, "100D"},
        AmountCase{"BeyondTheTable", 1e42, 3, false, "Quite much"},
        AmountCase{"Infinite", kInf, 3, false, "Quite much"},
        AmountCase{"ExactHalfRoundsAwayFromZero", 0.125, 3, false, "0.13"},
        AmountCase{"ExactHalfNoDecimals", 4.5, 1, false, "5"},
        AmountCase{"NegativeZero", -0.0, 3, false, "0"},
        AmountCase{"TinyNegativeShowsZero", -0.001, 3, false, "0"},
        AmountCase{"ManyPlacesCapAtTwoDecimals", 1.23456, 9, false, "1.23"}),
    [](const auto& info) { return std::string(info.param.name); });

// iostreams and printf follow the process locale; a comma there must not reach the screen.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3 asks for groups of three digits, so a stream using this locale
    // would print 1234 as 1.234.
    std::string do_grouping() const override { return "\3"; }
};

TEST(FormatAmountLocaleTest, UsesADecimalPointWhateverTheProcessLocale) {
    // The locale takes ownership of the facet, so the new needs no delete.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    std::string thousands = Utils::FormatAmount(1234.5);
    std::string plain = Utils::FormatAmount(5.25f);
    std::string count = Utils::FormatAmount(98765);
    // Restored before the checks, so that a failure message and later tests do not run under the
    // comma locale.
    std::locale::global(previous);
    EXPECT_EQ(thousands, "1.23K");
    EXPECT_EQ(plain, "5.25");
    EXPECT_EQ(count, "98.8K");
}

// ---- durations ----

struct TimeCase {
    double seconds;
    int hourPlaces, minutePlaces, secondPlaces;
    bool allowLonger;
    const char* expected;
};

class FormatTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FormatTimeTest, GivesTheDurationText) {
    const TimeCase& c = GetParam();
    EXPECT_EQ(Timer::FormatTime(c.seconds, c.hourPlaces, c.minutePlaces, c.secondPlaces, c.allowLonger), c.expected)
        << c.seconds << " s with (" << c.hourPlaces << ", " << c.minutePlaces << ", " << c.secondPlaces << ", "
        << c.allowLonger << ")";
}

// With one minute digit 599 s still fits as 9:59, but 600 s needs two and falls back to 10m, and
// 4000 s to 1h, both rounded down. When the hours are shown but too long, the extra digits are
// cut: 360000 s is 100 h and gives 00:00:00 unless allowLonger is set. The huge input ends at
// 277777777777h, the whole hours in 1e15 s, and NaN counts as zero.
INSTANTIATE_TEST_SUITE_P(
    Durations, FormatTimeTest,
    ::testing::Values(
        // The default settings.
        TimeCase{5, 0, 1, 2, false, "0:05"}, TimeCase{45, 0, 1, 2, false, "0:45"},
        TimeCase{59, 0, 1, 2, false, "0:59"}, TimeCase{59.9, 0, 1, 2, false, "0:59"},
        TimeCase{125, 0, 1, 2, false, "2:05"}, TimeCase{280, 0, 1, 2, false, "4:40"},
        TimeCase{599, 0, 1, 2, false, "9:59"}, TimeCase{600, 0, 1, 2, false, "10m"},
        TimeCase{3599, 0, 1, 2, false, "59m"}, TimeCase{4000, 0, 1, 2, false, "1h"},
        TimeCase{0, 0, 1, 2, false, "0:00"},
        // Other settings.
        TimeCase{3600, 0, 2, 2, false, "1h"}, TimeCase{3000, 1, 2, 2, false, "0:50:00"},
        TimeCase{7384, 2, 2, 2, false, "02:03:04"}, TimeCase{5, 0, 0, 2, false, "05"},
        TimeCase{360000, 2, 2, 2, false, "00:00:00"}, TimeCase{360000, 2, 2, 2, true, "100:00:00"},
        TimeCase{45, 0, 1, 1, false, "0:5"}, TimeCase{45, 0, 1, 1, true, "0:45"},
        TimeCase{0, 0, 1, 1, true, "0:0"},
        // Bad input gives text, never undefined behaviour.
        TimeCase{1e30, 0, 1, 2, false, "277777777777h"}, TimeCase{std::numeric_limits<double>::quiet_NaN(), 0, 1, 2,
                                                                   false, "0:00"},
        TimeCase{125, -1, -1, -1, false, ""}),
    [](const auto& info) {
        const TimeCase& c = info.param;
        // The index keeps names unique where texts repeat: 59 and 59.9 both give 0:59 and become
        // 2_0_59 and 3_0_59.
        return ToName(std::to_string(info.index) + "_" + c.expected);
    });

// ---- the timer label ----

class TimerLabelTest : public ::testing::Test {
protected:
    test::FreshGameGlobals fresh;
    HeadlessGame game{{}};
    // Created from the game's scene, so it has to be declared after game.
    Timer* timer = game.scene().CreateObject("timer")->AddComponent<Timer>();
};

TEST_F(TimerLabelTest, ShowTimeWrapsTheTimeAndAddsTheSuffixOnlyAfterADigit) {
    std::vector<std::string> told;
    timer->onTextChanged = [&](const std::string& t) { told.push_back(t); };
    timer->ShowTime(125);
    EXPECT_EQ(timer->text, "<mspace=0.5em>2:05</mspace>s");
    timer->ShowTime(125.5);  // same text: the label is not told again
    timer->ShowTime(600);
    // The text ends in the letter m, so the suffix is left out. "10ms" would read as milliseconds.
    EXPECT_EQ(timer->text, "<mspace=0.5em>10m</mspace>");
    timer->suffix = " left";
    timer->ShowTime(5);
    EXPECT_EQ(timer->text, "<mspace=0.5em>0:05</mspace> left");
    timer->Hide();
    EXPECT_EQ(timer->text, "");
    // The four changes are 2:05, 10m, 0:05 and the empty text from Hide.
    EXPECT_EQ(told.size(), 4u);
}

TEST_F(TimerLabelTest, WritesTheTextWidgetOnItsObject) {
    // The widget is added after the timer, so the timer cannot rely on finding it at its own
    // creation.
    auto* label = timer->gameObject()->AddComponent<Text>();
    timer->ShowTime(45);
    EXPECT_EQ(label->text(), "<mspace=0.5em>0:45</mspace>s");
    timer->Hide();
    EXPECT_EQ(label->text(), "");
}

TEST_F(TimerLabelTest, ContentSetsTheFiveSettingsAndRejectsNegativePlaces) {
    ContentLibrary library;
    std::vector<std::string> errors;
    // The empty suffix replaces the default "s", which is why the text below ends right after the
    // closing tag.
    nlohmann::json tree = nlohmann::json::parse(R"({
        "name": "Clock",
        "components": [ { "type": "Timer", "hourPlaces": 2, "minutePlaces": 2, "secondPlaces": 2,
                          "allowLonger": true, "suffix": "" } ] })");
    ASSERT_TRUE(library.AddTemplate("ui/clock", tree, errors)) << (errors.empty() ? "" : errors[0]);
    GameObject* clock = library.Instantiate(game.scene(), "ui/clock", {}, {}, nullptr);
    ASSERT_NE(clock, nullptr);
    auto* t = clock->GetComponent<Timer>();
    ASSERT_NE(t, nullptr);
    t->ShowTime(7384);
    EXPECT_EQ(t->text, "<mspace=0.5em>02:03:04</mspace>");

    // The rest of the tree was accepted above, so the negative value is the only possible reason
    // for the refusal, and the error has to name that setting.
    tree["components"][0]["secondPlaces"] = -1;
    EXPECT_FALSE(library.AddTemplate("ui/bad", tree, errors));
    // Stops here if there is no error, because back() on an empty vector is undefined.
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("secondPlaces"), std::string::npos) << errors.back();
}

}  // namespace
}  // namespace km
