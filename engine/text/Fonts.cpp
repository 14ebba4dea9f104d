/*
 * Keeps per-font layout numbers and rendered glyphs, filling both on first request. Metrics and
 * Advance find the font through Data and ask the rasterizer at the reference size, dividing the
 * answer down to one unit of font size. Glyph first drops whatever is tied to textures that no
 * longer exist, then looks in its two caches, and only on a miss renders a bitmap and has Place
 * pack it into an atlas page. The functions share the one State from S(); ClearCaches empties its
 * caches but keeps font ids and atlas textures.
 */
#include "engine/text/Fonts.h"

#include <algorithm>
#include <unordered_map>

#include "engine/Log.h"
#include "engine/render/Textures.h"

namespace km {
namespace {

struct FontData {
    std::string name;
    bool metricsLoaded = false;
    FontMetrics metrics;
    float spaceAdvance = 0.3f;
    std::unordered_map<char32_t, float> advances;
    bool warned = false;
};

// A page is filled in rows, called shelves: shelfX and shelfY give the next free spot, and
// shelfHeight is the tallest glyph on the current shelf, padding included.
struct AtlasPage {
    int texture = 0;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
};

struct State {
    std::shared_ptr<IGlyphRasterizer> rasterizer;
    std::vector<FontData> fonts;
    std::unordered_map<uint64_t, GlyphImage> glyphs;  // key: font, size, character
    // Glyphs that gave nothing to draw, remembered so that they are not rendered again on each
    // request.
    std::unordered_map<uint64_t, bool> emptyGlyphs;
    std::vector<AtlasPage> pages;
    size_t activePage = 0;
    uint32_t textureGeneration = 0;
    bool warnedNoRasterizer = false;
    uint32_t generation = 1;
};

State& S() {
    static State s;
    return s;
}

constexpr int kMaxPages = 8;
constexpr int kPadding = 1;

// Font from bit 48, size in bits 32 to 47, character in the low 32 bits: font 2, size 32, 'A'
// gives 0x0002002000000041.
uint64_t Key(int font, int size, char32_t c) {
    return (static_cast<uint64_t>(font) << 48) | (static_cast<uint64_t>(size & 0xffff) << 32) | c;
}

// An id out of range falls back to the default font, which Id registers if needed. The reference
// points into a vector, so don't hold it across a call to Id that may add a font.
FontData& Data(int font) {
    State& s = S();
    if (font < 0 || static_cast<size_t>(font) >= s.fonts.size()) font = Fonts::Id(Fonts::kDefaultFont);
    return s.fonts[static_cast<size_t>(font)];
}

void LoadMetrics(FontData& f) {
    if (f.metricsLoaded) return;
    // Set before the attempt, so a font that fails to open is not tried again until ClearCaches.
    f.metricsLoaded = true;
    IGlyphRasterizer* r = S().rasterizer.get();
    if (!r) return;
    FontMetrics m;
    float space = 0;
    if (r->Metrics(f.name, Fonts::kReferenceSize, m, space)) {
        float k = 1.0f / static_cast<float>(Fonts::kReferenceSize);
        f.metrics = {m.ascent * k, m.descent * k, m.lineHeight * k};
        f.spaceAdvance = space * k;
    } else if (!f.warned) {
        f.warned = true;
        Log::Warning("font '" + f.name + "' cannot be opened; its labels use rough metrics");
    }
}

// The atlas textures belong to the texture store; a reset of the store drops them.
void CheckAtlasGeneration() {
    State& s = S();
    if (s.textureGeneration != Textures::generation()) {
        // Cached glyphs hold texture ids and positions in these pages, so they have to go together
        // with them.
        s.pages.clear();
        s.glyphs.clear();
        s.emptyGlyphs.clear();
        s.activePage = 0;
        s.textureGeneration = Textures::generation();
    }
}

// Copies a bitmap into the active page and fills `out` with its position. False when it cannot fit
// even an empty page, or when the page's texture is gone.
bool Place(const GlyphBitmap& bm, GlyphImage& out) {
    State& s = S();
    int w = bm.width + kPadding, h = bm.height + kPadding;
    if (w > Fonts::kAtlasSize || h > Fonts::kAtlasSize) return false;
    // Two attempts are enough: pages after the active one are empty, so if the first attempt finds
    // the page full, the second gets an empty one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (s.pages.empty() || s.activePage >= s.pages.size()) {
            if (s.pages.size() >= kMaxPages) {
                // Every page is full: start over. Labels re-render their glyphs next frame.
                for (auto& p : s.pages) {
                    p.shelfX = p.shelfY = p.shelfHeight = 0;
                    if (TextureInfo* t = Textures::Get(p.texture)) std::fill(t->pixels.begin(), t->pixels.end(), 0);
                }
                s.glyphs.clear();
                s.activePage = 0;
            } else {
                s.pages.push_back({Textures::Create(Fonts::kAtlasSize, Fonts::kAtlasSize), 0, 0, 0});
                s.activePage = s.pages.size() - 1;
            }
        }
        AtlasPage& p = s.pages[s.activePage];
        // With shelfX at 1010, a glyph 21 wide with padding would end at 1031, past 1024, so it
        // opens a new shelf below the tallest glyph of this one.
        if (p.shelfX + w > Fonts::kAtlasSize) {
            p.shelfY += p.shelfHeight;
            p.shelfX = 0;
            p.shelfHeight = 0;
        }
        if (p.shelfY + h > Fonts::kAtlasSize) {
            ++s.activePage;
            continue;
        }
        TextureInfo* tex = Textures::Get(p.texture);
        if (!tex) return false;
        for (int y = 0; y < bm.height; ++y) {
            uint8_t* row = tex->pixels.data() + (static_cast<size_t>(p.shelfY + y) * Fonts::kAtlasSize + p.shelfX) * 4;
            const uint8_t* src = bm.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(bm.width);
            for (int x = 0; x < bm.width; ++x) {
                // White with the coverage as alpha, so the colour can come from tinting when the
                // glyph is drawn.
                row[x * 4 + 0] = 255;
                row[x * 4 + 1] = 255;
                row[x * 4 + 2] = 255;
                row[x * 4 + 3] = src[x];
            }
        }
        Textures::Touch(p.texture);
        out = {p.texture, p.shelfX, p.shelfY, bm.width, bm.height, bm.left, bm.top};
        p.shelfX += w;
        p.shelfHeight = std::max(p.shelfHeight, h);
        return true;
    }
    return false;
}

}  // namespace

void Fonts::SetRasterizer(std::shared_ptr<IGlyphRasterizer> rasterizer) {
    State& s = S();
    s.rasterizer = std::move(rasterizer);
    ClearCaches();
}

IGlyphRasterizer* Fonts::rasterizer() { return S().rasterizer.get(); }

// Unknown names are appended and entries are never removed, which keeps ids stable. Whether the
// font can be opened only shows when its metrics are loaded.
int Fonts::Id(std::string_view name) {
    State& s = S();
    if (name.empty()) name = kDefaultFont;
    for (size_t i = 0; i < s.fonts.size(); ++i)
        if (s.fonts[i].name == name) return static_cast<int>(i);
    FontData f;
    f.name = std::string(name);
    s.fonts.push_back(std::move(f));
    return static_cast<int>(s.fonts.size() - 1);
}

const std::string& Fonts::Name(int id) { return Data(id).name; }

const FontMetrics& Fonts::Metrics(int font) {
    FontData& f = Data(font);
    LoadMetrics(f);
    return f.metrics;
}

float Fonts::Advance(int font, char32_t c) {
    FontData& f = Data(font);
    LoadMetrics(f);
    if (c == U' ') return f.spaceAdvance;
    auto it = f.advances.find(c);
    if (it != f.advances.end()) return it->second;
    // Used when neither the character nor '?' has an advance. The result is cached whichever way
    // it was found.
    float adv = 0.55f;
    IGlyphRasterizer* r = S().rasterizer.get();
    float px = 0;
    if (r && r->Advance(f.name, kReferenceSize, c, px)) adv = px / static_cast<float>(kReferenceSize);
    else if (r && c != U'?' && r->Advance(f.name, kReferenceSize, U'?', px)) adv = px / static_cast<float>(kReferenceSize);
    f.advances.emplace(c, adv);
    return adv;
}

// The pointer leads into the glyph cache, so it is good only until that is cleared: by
// ClearCaches, by a texture store reset, or by a later call that finds every page full.
const GlyphImage* Fonts::Glyph(int font, int pixelSize, char32_t c) {
    State& s = S();
    CheckAtlasGeneration();
    if (pixelSize <= 0 || c == U' ') return nullptr;
    // Larger requests share the 512 pixel glyph, so a caller asking for 700 gets a smaller image
    // than it asked for.
    pixelSize = std::min(pixelSize, 512);
    uint64_t key = Key(font, pixelSize, c);
    if (auto it = s.glyphs.find(key); it != s.glyphs.end()) return &it->second;
    if (s.emptyGlyphs.count(key)) return nullptr;
    IGlyphRasterizer* r = s.rasterizer.get();
    if (!r) {
        if (!s.warnedNoRasterizer) {
            s.warnedNoRasterizer = true;
            Log::Warning("no font rasterizer installed: text is laid out but not drawn");
        }
        return nullptr;
    }
    GlyphBitmap bm;
    const std::string& name = Data(font).name;
    bool rendered = r->Render(name, pixelSize, c, bm) || r->Render(name, pixelSize, U'?', bm);
    GlyphImage img;
    if (!rendered || bm.width <= 0 || bm.height <= 0 || !Place(bm, img)) {
        s.emptyGlyphs.emplace(key, true);
        return nullptr;
    }
    return &s.glyphs.emplace(key, img).first->second;
}

size_t Fonts::AtlasCount() { return S().pages.size(); }

void Fonts::ClearCaches() {
    State& s = S();
    for (auto& f : s.fonts) {
        f.metricsLoaded = false;
        f.advances.clear();
        f.warned = false;
    }
    s.glyphs.clear();
    s.emptyGlyphs.clear();
    for (auto& p : s.pages) {
        p.shelfX = p.shelfY = p.shelfHeight = 0;
        if (TextureInfo* t = Textures::Get(p.texture)) {
            std::fill(t->pixels.begin(), t->pixels.end(), 0);
            // Marks the wiped pixels as changed, as Place does after writing a glyph.
            Textures::Touch(p.texture);
        }
    }
    s.activePage = 0;
    s.warnedNoRasterizer = false;
    ++s.generation;
}

uint32_t Fonts::generation() { return S().generation; }

}  // namespace km
