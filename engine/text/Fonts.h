#pragma once
// Fonts for labels: metrics for layout and a glyph cache for drawing. A backend installs the
// rasterizer (SDL_ttf); glyphs are rendered once per font, pixel size and character into
// atlas textures kept in memory, which the backend uploads when they change.
//
// Layout works from metrics taken at one reference size and scaled, so trying sizes for
// shrink-to-fit costs no rasterising; only the size finally drawn is rendered.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace km {

struct FontMetrics {
    float ascent = 0.8f;     // above the baseline, per unit of font size
    float descent = 0.2f;    // below the baseline (positive), per unit of font size
    float lineHeight = 1.2f;  // baseline to baseline, per unit of font size
};

struct GlyphBitmap {
    int width = 0, height = 0;
    int left = 0;  // bitmap's left edge relative to the pen, pixels
    int top = 0;   // bitmap's top edge above the baseline, pixels
    std::vector<uint8_t> coverage;  // width x height, from the top row
};

class IGlyphRasterizer {
public:
    virtual ~IGlyphRasterizer() = default;
    // False when the font cannot be opened.
    virtual bool Metrics(const std::string& font, int pixelSize, FontMetrics& out, float& spaceAdvance) = 0;
    // Advance of a character in pixels at `pixelSize`; false when the font lacks it.
    virtual bool Advance(const std::string& font, int pixelSize, char32_t c, float& advance) = 0;
    virtual bool Render(const std::string& font, int pixelSize, char32_t c, GlyphBitmap& out) = 0;
};

struct GlyphImage {
    int texture = 0;
    int x = 0, y = 0, width = 0, height = 0;  // in the atlas, pixels
    int left = 0, top = 0;                    // as GlyphBitmap
};

class Fonts {
public:
    static constexpr std::string_view kDefaultFont = "Comfortaa-Bold";
    static constexpr int kReferenceSize = 64;
    static constexpr int kAtlasSize = 1024;

    // The rasterizer used from now on (null: layout falls back to fixed metrics and nothing
    // is drawn). Clears every cache.
    static void SetRasterizer(std::shared_ptr<IGlyphRasterizer> rasterizer);
    static IGlyphRasterizer* rasterizer();

    // A small id for a font name, stable for the process.
    static int Id(std::string_view name);
    static const std::string& Name(int id);
    // Metrics per unit of font size.
    static const FontMetrics& Metrics(int font);
    // Advance per unit of font size; characters the font lacks use the advance of '?'.
    static float Advance(int font, char32_t c);
    // The rendered glyph, or nullptr for an empty one (a space) or when nothing can draw it.
    static const GlyphImage* Glyph(int font, int pixelSize, char32_t c);
    // Atlas textures in use (tests, statistics).
    static size_t AtlasCount();
    // Drops every cached glyph and metric (the atlases are reused).
    static void ClearCaches();
    // Changes whenever metrics may have changed (a new rasterizer); layouts cache against it.
    static uint32_t generation();
};

}  // namespace km
