/*
 * Checks the save text in both directions: tables are composed into text, numbers are formatted
 * and read back, and whole texts are parsed into tables with an outcome and a list of problems.
 * Expected results are spelled out as literal text, so a format change that still round-trips
 * fails here too. Parameterised suites push one row at a time through a shared body, and random
 * bit patterns cover the numbers between the chosen rows. The byte scrambling applied to the text
 * is checked separately.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <optional>
#include <random>
#include <string>

#include "core/SaveFormat.h"
#include "core/SaveHandler.h"

namespace km {
namespace {

using SaveFormat::Outcome;

// Turns the raw 64 bits into a decimal string, so that 0.0 and -0.0 compare as different and a
// failed expectation prints both patterns.
std::string Bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return std::to_string(u);
}

TEST(SaveFormatTest, ComposesTheDocumentedExampleExactlyAndReadsItBack) {
    SaveTables t;
    t.ints.Set("Level", 3);
    t.ints.Set("SpawnedSoliders", 12);
    t.doubles.Set("Gold", 12.5);
    t.floats.Set("XP", 250.0f);
    // A header line is followed by four sections in the order ints, doubles, floats, texts. Each
    // entry ends in `;` and each section in `|`, so the last two bars here close the floats and
    // the empty texts. Empty tables therefore still give four bars.
    const std::string text = "SaveVersion: 2\nLevel:3;SpawnedSoliders:12;|Gold:12.5;|XP:250;||";
    EXPECT_EQ(SaveFormat::Compose(t), text);

    SaveTables back;
    auto result = SaveFormat::Parse(text, back);
    EXPECT_EQ(result.outcome, Outcome::Clean)
        << (result.problems.empty() ? "" : result.problems[0]);
    EXPECT_EQ(SaveFormat::Compose(back), text);
    EXPECT_EQ(SaveFormat::Compose(SaveTables{}), "SaveVersion: 2\n||||");
}

TEST(SaveFormatTest, ScrambleMasksArePowersOfTheBaseAndUnscrambleUndoesThem) {
    // Xor with a zero byte leaves the mask itself, so scrambling zeros exposes the whole mask
    // sequence. 300 bytes carry the index past 255.
    std::string zeros(300, '\0');
    std::vector<uint8_t> masks = SaveFormat::Scramble(zeros);
    uint32_t k = 1;  // base^i mod 256, by plain multiplication
    for (size_t i = 0; i < masks.size(); ++i) {
        ASSERT_EQ(masks[i], k) << "mask of byte " << i;
        // Reducing at each step keeps k below 256. Even a wrapped 32-bit product would leave the
        // right remainder, because 256 divides 2^32.
        k = k * static_cast<uint32_t>(SaveFormat::kScrambleBase) % 256;
    }
    EXPECT_EQ(masks[0], 1) << "byte 0 is xor-ed with base^0 = 1";

    // The two- and three-byte characters put bytes above 0x7F through the round trip, which are
    // negative where `char` is signed.
    std::string text = "SaveVersion: 2\nK\xc3\xa4se:1;|||T:a:b\xe2\x82\xac;|";
    std::vector<uint8_t> scrambled = SaveHandler::Cipher(text);
    EXPECT_NE(std::string(scrambled.begin(), scrambled.end()), text);
    EXPECT_EQ(SaveHandler::Decipher(scrambled), text);
}

TEST(SaveFormatTest, PotModByRepeatedSquaring) {
    struct Case {
        int64_t p, k, mod, expected;
    };
    // For 2^10 the set bits of 10 pick 2^2 = 4 and 2^8 = 256, and 4 * 256 = 1024 leaves 24. A zero
    // exponent gives 1. For -8 mod 7 the C++ `%` operator yields -1, so the row expecting 6
    // demands a non-negative result. Products near 2^62 still fit in int64_t.
    const Case cases[] = {
        {2, 10, 1000, 24},
        {3, 0, 7, 1},
        {91, 1, 256, 91},
        {91, 64, 256, 1},                         // every odd number^64 is 1 mod 256
        {7, 13, 13, 7},                           // Fermat: a^p = a mod p
        {123456789, 1000000006, 1000000007, 1},   // Fermat: a^(p-1) = 1 mod p
        {-2, 3, 7, 6},                            // -8 mod 7
        {2147483646, 3, 2147483647, 2147483646},  // (-1)^3 mod p, products near 2^62
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaveHandler::PotMod(c.p, c.k, c.mod), c.expected)
            << c.p << "^" << c.k << " mod " << c.mod;
}

// ---- numbers ----

struct DoubleText {
    // Becomes part of the test's name, so it has to be unique in the suite and made of letters and
    // digits.
    const char* name;
    double value;
    const char* text;
};
void PrintTo(const DoubleText& c, std::ostream* os) {
    *os << c.name;
}

class DoubleFormatTest : public ::testing::TestWithParam<DoubleText> {};

TEST_P(DoubleFormatTest, WritesTheGeneralFormAndReadsTheSameBitsBack) {
    const auto& c = GetParam();
    EXPECT_EQ(SaveFormat::FormatDouble(c.value), c.text);
    std::optional<double> back = SaveFormat::ParseDouble(c.text);
    ASSERT_TRUE(back.has_value()) << c.text;
    // NaN is unequal even to itself and has many bit patterns, so only its kind is compared.
    if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(*back));
    } else {
        EXPECT_EQ(Bits(*back), Bits(c.value)) << c.text << " read back as " << *back;
    }
}

// Fifteen digits are used when they read back exactly, otherwise seventeen. One third needs
// seventeen, and so does the maximum, which would round up past the double range at fifteen. The
// smallest denormal gets by with fifteen. Plain notation covers 123456789012345 but not 1e15,
// which has sixteen digits, and 0.0001 but not 0.00001. Exponents carry a sign and at least two
// digits.
INSTANTIATE_TEST_SUITE_P(
    SaveFormat, DoubleFormatTest,
    ::testing::Values(
        DoubleText{"Plain", 12.5, "12.5"}, DoubleText{"Zero", 0.0, "0"},
        DoubleText{"NegativeZero", -0.0, "-0"}, DoubleText{"Negative", -250.0, "-250"},
        DoubleText{"Large", 1.5e20, "1.5E+20"},
        DoubleText{"FifteenDigits", 123456789012345.0, "123456789012345"},
        DoubleText{"SixteenDigits", 1e15, "1E+15"}, DoubleText{"Small", 0.0001, "0.0001"},
        DoubleText{"Smaller", 0.00001, "1E-05"}, DoubleText{"Tenth", 0.1, "0.1"},
        DoubleText{"ThirdNeeds17Digits", 1.0 / 3.0, "0.33333333333333331"},
        DoubleText{"Max", std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
        DoubleText{"Lowest", std::numeric_limits<double>::lowest(), "-1.7976931348623157E+308"},
        DoubleText{"OneE308", 1e308, "1E+308"},
        DoubleText{"MinNormal", std::numeric_limits<double>::min(), "2.2250738585072014E-308"},
        DoubleText{"Denormal", std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        DoubleText{"Infinity", std::numeric_limits<double>::infinity(), "Infinity"},
        DoubleText{"MinusInfinity", -std::numeric_limits<double>::infinity(), "-Infinity"},
        DoubleText{"NaN", std::numeric_limits<double>::quiet_NaN(), "NaN"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveFormatTest, FloatsUseSevenDigitsOrNineWhenSevenDoNotReadBack) {
    struct Case {
        float value;
        const char* text;
    };
    // 16777216 at seven digits would be 1.677722E+07, which is 16777220 and a different float.
    // Nine digits are therefore used, and the trailing zero is dropped. 1e7 has eight digits and
    // so switches to exponent form, while 1234567 stays plain.
    const Case cases[] = {{250.0f, "250"},
                          {0.1f, "0.1"},
                          {1234567.0f, "1234567"},
                          {1e7f, "1E+07"},
                          {16777216.0f, "1.6777216E+07"},
                          {-0.0f, "-0"},
                          {std::numeric_limits<float>::max(), "3.40282347E+38"},
                          {std::numeric_limits<float>::denorm_min(), "1.401298E-45"}};
    for (const Case& c : cases) {
        EXPECT_EQ(SaveFormat::FormatFloat(c.value), c.text);
        std::optional<float> back = SaveFormat::ParseFloat(c.text);
        ASSERT_TRUE(back.has_value()) << c.text;
        // `==` treats -0 and 0 as equal, so the sign needs its own check.
        EXPECT_EQ(std::signbit(*back), std::signbit(c.value)) << c.text;
        EXPECT_EQ(*back, c.value) << c.text;
    }
}

TEST(SaveFormatTest, EveryDoubleAndFloatBitPatternReadsBackExactly) {
    // The constant seed repeats the same sequence on each run, so a reported bit pattern can be
    // reproduced. Raw bits spread the values over all exponents, which drawing from a numeric
    // range would not.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 50000; ++i) {
        uint64_t u = rng();
        double d;
        std::memcpy(&d, &u, sizeof d);
        // The text has no room for a NaN's payload bits, so such patterns cannot come back
        // exactly. This also skips the float half of the draw.
        if (std::isnan(d)) continue;
        std::string text = SaveFormat::FormatDouble(d);
        std::optional<double> back = SaveFormat::ParseDouble(text);
        ASSERT_TRUE(back && Bits(*back) == Bits(d)) << "bits " << u << " wrote " << text;

        uint32_t v = static_cast<uint32_t>(u >> 32);
        float f;
        std::memcpy(&f, &v, sizeof f);
        if (std::isnan(f)) continue;
        text = SaveFormat::FormatFloat(f);
        std::optional<float> fb = SaveFormat::ParseFloat(text);
        ASSERT_TRUE(fb && std::memcmp(&*fb, &f, sizeof f) == 0)
            << "bits " << v << " wrote " << text;
    }
}

// A comma locale must change nothing that is written, and a comma in a file must still read.
class CommaDecimal : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits, so a stream using this locale would print 1234.5 as "1.234,5".
    std::string do_grouping() const override { return "\3"; }
};

TEST(SaveFormatTest, TheProcessLocaleChangesNothing) {
    std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // Copied into a string because later `setlocale` calls may overwrite the storage behind the
    // returned pointer.
    std::string previousC = std::setlocale(LC_ALL, nullptr);
    // Where a comma locale is installed, the C library's formatting uses it too.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, name)) break;
    // The texts are collected first and compared after both locales are restored, so a failing
    // expectation cannot leave the comma locale active for later tests.
    std::string d = SaveFormat::FormatDouble(1234.5), f = SaveFormat::FormatFloat(0.25f);
    std::string e = SaveFormat::FormatDouble(1.5e20);
    std::setlocale(LC_ALL, previousC.c_str());
    std::locale::global(previous);
    EXPECT_EQ(d, "1234.5");
    EXPECT_EQ(f, "0.25");
    EXPECT_EQ(e, "1.5E+20");
}

struct NumberText {
    const char* text;
    std::optional<double> value;  // nullopt: must be refused
};

TEST(SaveFormatTest, ReadsDecimalPointOrCommaAndRefusesAnythingElse) {
    // A comma counts as the decimal mark and not as grouping, which is why "1,234.5" is refused.
    // Overflow such as 1e400 is refused instead of becoming infinity. Surrounding spaces,
    // hexadecimal and a bare exponent are refused as well.
    const NumberText doubles[] = {
        {"12,5", 12.5},   {"1,5E+20", 1.5e20}, {"12.5", 12.5}, {"1e-5", 1e-5}, {"+3", 3.0},
        {"-0,25", -0.25}, {"5.", 5.0},         {".5", 0.5},    {"", {}},       {"-", {}},
        {"1.2.3", {}},    {"1,234.5", {}},     {"abc", {}},    {"1e", {}},     {"0x10", {}},
        {" 1", {}},       {"1 ", {}},          {"1e400", {}},  {"inf", {}},    {"nan", {}},
        {"1_000", {}},    {"E5", {}},          {".", {}},
    };
    for (const auto& c : doubles) {
        std::optional<double> got = SaveFormat::ParseDouble(c.text);
        // Presence is asserted first, because both optionals are dereferenced below.
        ASSERT_EQ(got.has_value(), c.value.has_value()) << "'" << c.text << "'";
        if (got) {
            EXPECT_EQ(*got, *c.value) << "'" << c.text << "'";
        }
    }
    EXPECT_FLOAT_EQ(SaveFormat::ParseFloat("0,1").value_or(-1), 0.1f);
    EXPECT_FALSE(SaveFormat::ParseFloat("1e39").has_value()) << "beyond the float range";

    struct IntText {
        const char* text;
        std::optional<int32_t> value;
    };
    // The rows sit on both ends of the 32-bit range and one past the upper end. Unlike the
    // floating-point reader, this one refuses a leading plus.
    const IntText ints[] = {{"3", 3},
                            {"-12", -12},
                            {"2147483647", 2147483647},
                            {"-2147483648", INT32_MIN},
                            {"2147483648", {}},
                            {"+3", {}},
                            {"", {}},
                            {"-", {}},
                            {"3.0", {}},
                            {" 3", {}},
                            {"0x1", {}},
                            {"1e3", {}}};
    for (const auto& c : ints)
        EXPECT_EQ(SaveFormat::ParseInt(c.text), c.value) << "'" << c.text << "'";
}

// ---- reading whole files ----

struct ParseCase {
    const char* name;
    const char* text;
    Outcome outcome;
    const char* loaded;  // the tables that parse, composed again
};
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SaveParseTest, ClassifiesTheFileAndKeepsWhatParses) {
    const auto& c = GetParam();
    SaveTables t;
    t.ints.Set("Stale", 1);  // parsing starts from empty tables
    auto result = SaveFormat::Parse(c.text, t);
    std::string problems;
    for (auto& p : result.problems) problems += p + "\n";
    EXPECT_EQ(result.outcome, c.outcome) << problems;
    // Clean and an empty problem list must go together, so another version has to report a problem
    // too.
    EXPECT_EQ(result.outcome == Outcome::Clean, result.problems.empty()) << problems;
    EXPECT_EQ(SaveFormat::Compose(t), std::string("SaveVersion: 2\n") + c.loaded) << problems;
}

// A value starts after the first colon, so times keep theirs. In "A:1||||" the bar ends the entry,
// but "F2:4" in an unclosed section may have lost digits and is dropped, while "F:3;" before it
// stays. A key given twice keeps the later value and counts as damage. A bad entry costs only
// itself, whereas a wrong header loads nothing.
INSTANTIATE_TEST_SUITE_P(
    SaveFormat, SaveParseTest,
    ::testing::Values(
        ParseCase{"Clean", "SaveVersion: 2\nA:1;B:-2;|G:1,5;|F:0.5;|T:x;|", Outcome::Clean,
                  "A:1;B:-2;|G:1.5;|F:0.5;|T:x;|"},
        ParseCase{"ValueWithColons", "SaveVersion: 2\n|||When:12/18/2023 2:40:00 PM;|",
                  Outcome::Clean, "|||When:12/18/2023 2:40:00 PM;|"},
        ParseCase{"SameKeyInTwoTables", "SaveVersion: 2\nK:1;|K:2.5;|K:3;|K:four;|", Outcome::Clean,
                  "K:1;|K:2.5;|K:3;|K:four;|"},
        ParseCase{"EmptyEntriesSkipped", "SaveVersion: 2\n;;A:1;;|;|||", Outcome::Clean,
                  "A:1;||||"},
        ParseCase{"TrailingLineFeed", "SaveVersion: 2\nA:1;||||\n", Outcome::Clean, "A:1;||||"},
        ParseCase{"TextAfterTheFourthBarIsDamage", "SaveVersion: 2\nA:1;||||B:2;", Outcome::Damaged,
                  "A:1;||||"},
        ParseCase{"LineAfterTheValuesIsDamage", "SaveVersion: 2\nA:1;||||\nB:2;",
                  Outcome::Damaged, "A:1;||||"},
        ParseCase{"HeaderWithTrailingSpace", "SaveVersion: 2 \nA:1;||||", Outcome::Clean,
                  "A:1;||||"},
        ParseCase{"WindowsLineEndsThroughout", "SaveVersion: 2\r\nA:1;|G:2;||T:x;|\r\n",
                  Outcome::Clean, "A:1;|G:2;||T:x;|"},
        ParseCase{"OtherVersionWithWindowsLineEnd", "SaveVersion: 3\r\nA:1;||||",
                  Outcome::OtherVersion, "||||"},
        ParseCase{"EntryWithoutSemicolonInClosedSection", "SaveVersion: 2\nA:1||||", Outcome::Clean,
                  "A:1;||||"},
        ParseCase{"Empty", "", Outcome::Damaged, "||||"},
        ParseCase{"Garbage", "\x13\x88garbage\nA:1;||||", Outcome::Damaged, "||||"},
        ParseCase{"OtherVersion", "SaveVersion: 1\nA:1;||||", Outcome::OtherVersion, "||||"},
        ParseCase{"HeaderOnly", "SaveVersion: 2", Outcome::Damaged, "||||"},
        ParseCase{"EmptyValuesLine", "SaveVersion: 2\n", Outcome::Damaged, "||||"},
        ParseCase{"CutInTheFloats", "SaveVersion: 2\nA:1;|G:2;|F:3;F2:4", Outcome::Damaged,
                  "A:1;|G:2;|F:3;||"},
        ParseCase{"BadInt", "SaveVersion: 2\nA:x;B:2;||||", Outcome::Damaged, "B:2;||||"},
        ParseCase{"IntOverflow", "SaveVersion: 2\nA:2147483648;||||", Outcome::Damaged, "||||"},
        ParseCase{"BadDouble", "SaveVersion: 2\n|G:1.2.3;H:4;|||", Outcome::Damaged, "|H:4;|||"},
        ParseCase{"NoColon", "SaveVersion: 2\nA1;B:2;||||", Outcome::Damaged, "B:2;||||"},
        ParseCase{"KeyGivenTwice", "SaveVersion: 2\nA:1;A:2;||||", Outcome::Damaged, "A:2;||||"},
        ParseCase{"WindowsLineEnd", "SaveVersion: 2\r\nA:1;||||", Outcome::Clean, "A:1;||||"},
        ParseCase{"CarriageReturnEndsACutLine", "SaveVersion: 2\r\nA:1;|G:2\r\n",
                  Outcome::Damaged, "A:1;||||"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace km
