// SdlGlyphRasterizer opens each font file once and every size from those bytes: what a bad
// file gives (a warning and the fallback font) and that faces let go and opened again still
// read the same glyphs.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/Application.h"
#include "engine/sdl/SdlFonts.h"
#include "support/TempDir.h"

namespace km {
namespace {

namespace fs = std::filesystem;

// A data folder whose fonts/ holds the fallback font, one good font and the case's file.
class SdlFontsTest : public ::testing::Test {
protected:
    SdlFontsTest() : previous_(Application::dataFolder()) {
        fs::create_directories(dir_ / "fonts");
        const fs::path built = fs::path(KETTLEMARK_DATA_DIR) / "fonts";
        fs::copy_file(built / "DejaVuSans.ttf", dir_ / "fonts" / "DejaVuSans.ttf");
        fs::copy_file(built / "Comfortaa-Bold.ttf", dir_ / "fonts" / "Comfortaa-Bold.ttf");
        Application::SetDataFolder(dir_.path());
        fonts_ = SdlGlyphRasterizer::Create();
    }
    ~SdlFontsTest() override { Application::SetDataFolder(previous_); }

    test::TempDir dir_;
    fs::path previous_;
    std::shared_ptr<SdlGlyphRasterizer> fonts_;
};

struct BadFontCase {
    const char* name;
    const char* font;
    const char* bytes;  // the file's contents; null: no file at all
};

class SdlBadFontTest : public SdlFontsTest, public ::testing::WithParamInterface<BadFontCase> {};

TEST_P(SdlBadFontTest, WarnsOnceAndDrawsFromTheFallback) {
    const BadFontCase& c = GetParam();
    if (c.bytes) test::WriteFile(dir_ / "fonts" / (std::string(c.font) + ".ttf"), c.bytes);
    ASSERT_TRUE(fonts_);
    test::LogCapture log;
    FontMetrics metrics;
    float space = 0;
    EXPECT_FALSE(fonts_->Metrics(c.font, 20, metrics, space)) << c.name;
    GlyphBitmap glyph;
    ASSERT_TRUE(fonts_->Render(c.font, 24, U'A', glyph)) << c.name << ": the fallback draws it";
    EXPECT_GT(glyph.width, 0) << c.name;
    GlyphBitmap fallback;
    ASSERT_TRUE(fonts_->Render(SdlGlyphRasterizer::kFallbackFont, 24, U'A', fallback));
    EXPECT_EQ(glyph.coverage, fallback.coverage) << c.name << ": the fallback's own glyph";
    int warnings = 0;
    for (const std::string& line : log.lines())
        warnings += line.find(std::string(c.font) + ".ttf cannot be opened") != std::string::npos;
    EXPECT_EQ(warnings, 1) << c.name << ": one warning per font, not per size or glyph";
}

INSTANTIATE_TEST_SUITE_P(
    Files, SdlBadFontTest,
    ::testing::Values(BadFontCase{"Missing", "Nowhere", nullptr},
                      BadFontCase{"Empty", "Empty", ""},
                      BadFontCase{"Damaged", "Damaged", "not a TrueType file at all"},
                      BadFontCase{"PathInName", "../fonts/Comfortaa-Bold", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdlFontsTest, FacesLetGoAndOpenedAgainDrawTheSameGlyphs) {
    ASSERT_TRUE(fonts_);
    FontMetrics metrics;
    float space = 0;
    ASSERT_TRUE(fonts_->Metrics("Comfortaa-Bold", 10, metrics, space));
    GlyphBitmap first, fallback;
    ASSERT_TRUE(fonts_->Render("Comfortaa-Bold", 10, U'g', first));
    ASSERT_TRUE(fonts_->Render(SdlGlyphRasterizer::kFallbackFont, 10, U'g', fallback));
    ASSERT_GT(first.width, 0);
    EXPECT_NE(first.coverage, fallback.coverage) << "drawn from the font asked for";
    // More sizes than stay open, so the first face is closed and reopened from the kept bytes.
    for (int size = 11; size < 11 + static_cast<int>(SdlGlyphRasterizer::kMaxOpenFaces) + 4; ++size) {
        GlyphBitmap g;
        ASSERT_TRUE(fonts_->Render("Comfortaa-Bold", size, U'g', g)) << "size " << size;
        EXPECT_GT(g.width, 0) << "size " << size;
    }
    GlyphBitmap again;
    ASSERT_TRUE(fonts_->Render("Comfortaa-Bold", 10, U'g', again));
    EXPECT_EQ(again.width, first.width);
    EXPECT_EQ(again.height, first.height);
    EXPECT_EQ(again.coverage, first.coverage);
}

}  // namespace
}  // namespace km
