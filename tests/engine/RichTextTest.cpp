// The rich-text markup: parsed runs for a table of inputs, and layout (wrapping, alignment,
// shrink-to-fit) with the real fonts.
#include <gtest/gtest.h>

#include <ostream>

#include <sstream>

#include "RenderFixture.h"
#include "engine/sdl/SdlFonts.h"
#include "engine/text/RichText.h"
#include "engine/text/TextLayout.h"

namespace km::test {
namespace {

// A compact picture of runs: T"text" S0 _1em / and style marks c#RRGGBB z60% m0.5em.
std::string Describe(const std::vector<RichRun>& runs) {
    // A run is written as its kind, then colour, size and monospace width. Style marks that have
    // their default value are left out, so an expected string shows just what the tags changed.
    std::ostringstream o;
    for (const RichRun& r : runs) {
        if (!o.str().empty()) o << ' ';
        switch (r.kind) {
            case RichRun::Kind::Text: {
                o << "T\"";
                // Code points from 128 up become '?', so the narrowing cast sees nothing but
                // ASCII.
                for (char32_t c : r.text) o << (c < 128 ? static_cast<char>(c) : '?');
                o << '"';
                break;
            }
            case RichRun::Kind::Sprite: o << 'S' << r.sprite; break;
            case RichRun::Kind::Space: o << '_' << r.space.value << (r.space.em ? "em" : ""); break;
            case RichRun::Kind::LineBreak: o << '/'; break;
        }
        if (r.hasColor) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "c#%02X%02X%02X", static_cast<int>(std::lround(r.color.r * 255)),
                          static_cast<int>(std::lround(r.color.g * 255)), static_cast<int>(std::lround(r.color.b * 255)));
            o << buf;
            // Opaque colours carry no alpha mark; hex 80 at the end of a colour appears as a128.
            if (r.color.a < 1) o << "a" << std::lround(r.color.a * 255);
        }
        // An absolute size takes precedence over the scale, and zero means that none was set.
        if (r.absoluteSize > 0) o << 'z' << r.absoluteSize;
        else if (r.sizeScale != 1) o << 'z' << std::lround(r.sizeScale * 100) << '%';
        if (r.mspace.value > 0) o << 'm' << r.mspace.value << (r.mspace.em ? "em" : "");
    }
    return o.str();
}

struct ParseCase {
    const char* name;
    const char* input;
    // The expected output of Describe. The comparison is between a std::string and this pointer,
    // so it goes by content.
    const char* runs;
};
// Keeps failure output to the case's name; the input is added by the test's own message.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }


class RichTextParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RichTextParsing, GivesTheseRuns) {
    EXPECT_EQ(Describe(ParseRichText(GetParam().input)), GetParam().runs) << "input: " << GetParam().input;
}

// Closing a colour returns to the enclosing one, so "c" in NestedColoursRestore is red again. A
// close tag matches by kind and not by nesting: in ColourCloseKeepsSize the 50% outlives </color>.
// Short hex doubles its digits, F80 to FF8800. Text that is not a valid tag is kept letter for
// letter, while a stray close vanishes and its neighbours join into one run, "ab".
INSTANTIATE_TEST_SUITE_P(
    Markup, RichTextParsing,
    ::testing::Values(
        ParseCase{"Plain", "LEVEL 10", "T\"LEVEL 10\""},
        ParseCase{"CoinAmount", "<sprite=0> 12.5K", "S0 T\" 12.5K\""},
        ParseCase{"VideoNoBlank", "<sprite=2>0/3", "S2 T\"0/3\""},
        ParseCase{"EnemyCount", "<sprite=3>24", "S3 T\"24\""},
        ParseCase{"NamedColourAndClose", "a <color=green>> b</color> c",
                  "T\"a \" T\"> b\"c#00FF00 T\" c\""},
        ParseCase{"HexColourUnclosed", "<color=#FF00FF>-1.2K HP", "T\"-1.2K HP\"c#FF00FF"},
        ParseCase{"ShortAndAlphaHex", "<color=#F80>a</color><color=#11223380>b",
                  "T\"a\"c#FF8800 T\"b\"c#112233a128"},
        ParseCase{"NestedColoursRestore", "<color=red>a<color=blue>b</color>c</color>d",
                  "T\"a\"c#FF0000 T\"b\"c#0000FF T\"c\"c#FF0000 T\"d\""},
        ParseCase{"RelativeSizeWithBreak", "<size=60%>UNLOCK ON\n</size>LEVEL 10",
                  "T\"UNLOCK ON\"z60% /z60% T\"LEVEL 10\""},
        ParseCase{"AbsoluteSize", "<size=24>x", "T\"x\"z24"},
        ParseCase{"ColourCloseKeepsSize", "<color=red><size=50%>a</color>b</size>c",
                  "T\"a\"c#FF0000z50% T\"b\"z50% T\"c\""},
        ParseCase{"Monospace", "<mspace=0.5em>01:23</mspace>s", "T\"01:23\"m0.5em T\"s\""},
        ParseCase{"SpaceTag", "<space=1em>upgrade", "_1em T\"upgrade\""},
        ParseCase{"SpaceInUnits", "a<space=12>b", "T\"a\" _12 T\"b\""},
        ParseCase{"BrTag", "a<br>b", "T\"a\" / T\"b\""},
        ParseCase{"TagsAreCaseInsensitive", "<COLOR=Red>a</Color>", "T\"a\"c#FF0000"},
        ParseCase{"UnknownTagStaysText", "<b>bold</b>", "T\"<b>bold</b>\""},
        ParseCase{"BadValuesStayText", "<color=nope>a<size=-5%>b<sprite=x>",
                  "T\"<color=nope>a<size=-5%>b<sprite=x>\""},
        ParseCase{"UnclosedBracketStaysText", "1 < 2 <color=red", "T\"1 < 2 <color=red\""},
        ParseCase{"StrayCloseIsDropped", "a</color>b</size>", "T\"ab\""},
        ParseCase{"EmptyInput", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RichTextDecoding, Utf8AndBrokenBytes) {
    EXPECT_EQ(DecodeUtf8("\xC3\xA9t\xC3\xA9"), U"\u00E9t\u00E9");
    EXPECT_EQ(DecodeUtf8("\xE2\x82\xAC"), U"\u20AC");
    // 0xFF can never occur in UTF-8, so it becomes one U+FFFD and decoding goes on with the next
    // byte. The literal is split because a hex escape would otherwise take the b as another digit.
    EXPECT_EQ(DecodeUtf8("a\xFF" "b"), U"a\uFFFD" "b");
    // The two bytes left of a three-byte sequence give one replacement character, not two.
    EXPECT_EQ(DecodeUtf8("a\xE2\x82"), U"a\uFFFD") << "a sequence cut off at the end";
}

// Layout with the real font, sizes in box units.
class TextLayoutTest : public ::testing::Test {
protected:
    // Sets up the real font at 20 units. Each test then adjusts style before it calls Lay.
    TextLayoutTest() {
        Application::SetDataFolder(KETTLEMARK_DATA_DIR);
        SdlGlyphRasterizer::EnsureInstalled();
        style.font = Fonts::Id("Comfortaa-Bold");
        style.fontSize = 20;
    }
    // Parses and lays out in one go, reading style as it stands at the time of the call.
    TextLayoutResult Lay(std::string_view text, float w, float h) {
        TextLayoutResult r;
        LayoutText(ParseRichText(text), style, w, h, r);
        return r;
    }
    TextStyle style;
};

TEST_F(TextLayoutTest, WrapsAtSpacesAndAlignsEachLine) {
    style.align = TextAlign::TopRight;
    TextLayoutResult r = Lay("forge the sword now", 120, 200);
    EXPECT_GE(r.lineCount, 2);
    ASSERT_FALSE(r.glyphs.empty());
    float top = r.glyphs.front().baseline;
    // Coordinates grow upward from the bottom of the box, so the top is at 200. The ascent is a
    // fraction of the font size, and the first baseline lies that far below the top.
    EXPECT_NEAR(top, 200 - 20 * Fonts::Metrics(style.font).ascent, 0.01f) << "first baseline below the top";
    for (const LaidGlyph& g : r.glyphs) {
        EXPECT_GE(g.x, -0.01f);
        EXPECT_LE(g.x + g.advance, 120.01f) << "glyph " << static_cast<char>(g.character) << " leaves the box";
    }
    // Right alignment: the last glyph of every line ends at the right edge.
    for (size_t i = 0; i < r.glyphs.size(); ++i) {
        // A line ends where the text ends or where the next glyph has a different baseline.
        bool lineEnds = i + 1 == r.glyphs.size() || r.glyphs[i + 1].baseline != r.glyphs[i].baseline;
        if (lineEnds) {
            EXPECT_NEAR(r.glyphs[i].x + r.glyphs[i].advance, 120, 0.5f);
        }
    }
}

TEST_F(TextLayoutTest, LineBreaksMonospaceSpacesAndSprites) {
    style.align = TextAlign::TopLeft;
    TextLayoutResult r = Lay("<mspace=1em>1:1</mspace>\n<space=2em><sprite=0>", 400, 200);
    // Three characters and the icon. The space tag and the line break move the position without
    // leaving a glyph. The ASSERT protects the indexing below.
    ASSERT_EQ(r.glyphs.size(), 4u);
    EXPECT_EQ(r.lineCount, 2);
    // One em is the font size, 20, so the three cells start at 0, 20 and 40. On the second line
    // the two ems of space put the icon at 40.
    EXPECT_FLOAT_EQ(r.glyphs[0].advance, 20) << "a 1em cell";
    EXPECT_FLOAT_EQ(r.glyphs[1].x, 20) << "the colon takes the same cell as the digits";
    EXPECT_FLOAT_EQ(r.glyphs[2].x, 40);
    EXPECT_TRUE(r.glyphs[3].isSprite);
    EXPECT_FLOAT_EQ(r.glyphs[3].x, 40) << "two ems of space before the icon";
    EXPECT_LT(r.glyphs[3].baseline, r.glyphs[0].baseline) << "on the second line";
}

TEST_F(TextLayoutTest, ShrinkToFitFindsTheLargestSizeThatFits) {
    // With autoSize on, the size is chosen between minSize and maxSize, and fontSize in the result
    // reports the choice.
    style.autoSize = true;
    style.minSize = 4;
    style.maxSize = 40;
    TextLayoutResult small = Lay("OK", 200, 60);
    EXPECT_FLOAT_EQ(small.fontSize, 40) << "short text keeps the largest size";
    TextLayoutResult r = Lay("LEVEL 10 OR <sprite=1> 50 OR <sprite=2>0/3", 150, 40);
    EXPECT_TRUE(r.fits);
    EXPECT_LT(r.fontSize, 40);
    EXPECT_GE(r.fontSize, 4);
    EXPECT_LE(r.bounds.y + r.bounds.height, 40.01f);
    EXPECT_GE(r.bounds.y, -0.01f);
    TextLayoutResult bigger;
    TextStyle s2 = style;
    s2.autoSize = false;
    // The chosen size fits and one 1.5 units larger does not, which pins the result close to the
    // largest possible without demanding the exact limit.
    s2.fontSize = r.fontSize + 1.5f;
    LayoutText(ParseRichText("LEVEL 10 OR <sprite=1> 50 OR <sprite=2>0/3"), s2, 150, 40, bigger);
    EXPECT_FALSE(bigger.fits) << "a size clearly above the chosen one would not fit";
    style.autoSize = false;
    // Without autoSize the size stays as set and the overflow is reported through fits.
    EXPECT_FALSE(Lay("a very long line that cannot fit in this box", 50, 10).fits);

    // The same label on a world-space canvas, where sizes are fractions of a unit.
    style.autoSize = true;
    // Box and size limits are those of the earlier label divided by 100: 150 x 40 becomes 1.5 x
    // 0.4 and 4..40 becomes 0.04..0.4. A search that moved in steps of whole units would not work
    // at this scale. The tolerance of 0.02 equals 2 units of the larger label.
    style.minSize = 0.04f;
    style.maxSize = 0.4f;
    TextLayoutResult world = Lay("LEVEL 10 OR <sprite=1> 50 OR <sprite=2>0/3", 1.5f, 0.4f);
    EXPECT_TRUE(world.fits) << "shrunk to " << world.fontSize;
    EXPECT_LE(world.fontSize, 0.4f);
    EXPECT_NEAR(world.fontSize, r.fontSize / 100, 0.02f)
        << "as the same label a hundred times larger";
}

}  // namespace
}  // namespace km::test
