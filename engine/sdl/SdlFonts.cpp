/*
 * Turns a font name, pixel size and character into metrics, advances and coverage bitmaps through
 * SDL_ttf. Metrics reads the named face alone, while Advance and Render choose a face through For,
 * so a character is measured and drawn by the same fallback rule. Both paths reach Open, which
 * caches one face per name and size over file bytes shared by all sizes. A face pointer holds only
 * until a later Open empties the full cache, so callers use it at once and don't store it.
 */
#include "engine/sdl/SdlFonts.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <fstream>

#include "engine/Application.h"
#include "engine/Log.h"

namespace km {

std::shared_ptr<SdlGlyphRasterizer> SdlGlyphRasterizer::Create() {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        Log::Error(std::string("SDL_ttf cannot start: ") + TTF_GetError());
        return nullptr;
    }
    return std::shared_ptr<SdlGlyphRasterizer>(new SdlGlyphRasterizer());
}

void SdlGlyphRasterizer::EnsureInstalled() {
    if (Fonts::rasterizer()) return;
    if (auto r = Create()) Fonts::SetRasterizer(std::move(r));
}

SdlGlyphRasterizer::~SdlGlyphRasterizer() {
    for (auto& [k, f] : open_)
        if (f) TTF_CloseFont(f);
}

// The reference stays valid while other files are added, because map insertion doesn't move
// existing entries. A failed read is stored as an empty string, so the disk isn't tried again.
const std::string& SdlGlyphRasterizer::FileBytes(const std::filesystem::path& file) {
    auto it = files_.find(file);
    if (it != files_.end()) return it->second;
    std::string bytes;
    // Opening at the end makes tellg give the file size; the seek below returns to the start
    // before reading.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size > 0 && in.seekg(0)) {
        bytes.resize(static_cast<size_t>(size));
        if (!in.read(bytes.data(), size)) bytes.clear();
    }
    return files_[file] = std::move(bytes);
}

TTF_Font* SdlGlyphRasterizer::Open(const std::string& font, int pixelSize) {
    auto key = std::make_pair(font, pixelSize);
    auto it = open_.find(key);
    if (it != open_.end()) return it->second;
    // Scale animations ask for many sizes; rendered glyphs stay cached in the atlas, so the
    // open faces can be let go now and then.
    if (open_.size() >= kMaxOpenFaces) {
        // Lookups that failed are stored as null and count towards the limit too, so they need the
        // check before closing.
        for (auto& [k, f] : open_)
            if (f) TTF_CloseFont(f);
        open_.clear();
    }
    std::filesystem::path file = Application::dataFolder() / "fonts" / (font + ".ttf");
    TTF_Font* f = nullptr;
    std::string why = "not a font file name";
    if (font.find('/') == std::string::npos && font.find("..") == std::string::npos) {
        const std::string& bytes = FileBytes(file);
        why = "cannot be read";
        // SDL reads these bytes in place without copying them, so the string in files_ must not
        // change while a face is open. The 1 hands rw to SDL_ttf, which closes it.
        if (!bytes.empty())
            if (SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())))
                f = TTF_OpenFontRW(rw, 1, pixelSize);
        if (!f && !bytes.empty()) why = TTF_GetError();
    }
    // Warnings are keyed by name alone, so a font missing at ten sizes is logged once, even after
    // open_ has been cleared.
    if (!f && !missingWarned_[font]) {
        missingWarned_[font] = true;
        Log::Warning("font " + file.string() + " cannot be opened: " + why);
    }
    if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    open_[key] = f;
    return f;
}

TTF_Font* SdlGlyphRasterizer::For(const std::string& font, int pixelSize, char32_t c) {
    TTF_Font* f = Open(font, pixelSize);
    if (f && TTF_GlyphIsProvided32(f, c)) return f;
    if (font != kFallbackFont) {
        // This call may close the face in f, which is not used again after it.
        TTF_Font* fb = Open(kFallbackFont, pixelSize);
        if (fb && TTF_GlyphIsProvided32(fb, c)) return fb;
    }
    return nullptr;
}

bool SdlGlyphRasterizer::Metrics(const std::string& font, int pixelSize, FontMetrics& out, float& spaceAdvance) {
    TTF_Font* f = Open(font, pixelSize);
    if (!f) return false;
    out.ascent = static_cast<float>(TTF_FontAscent(f));
    // SDL_ttf gives the descent as negative below the baseline; out.descent is positive, so -5
    // becomes 5.
    out.descent = static_cast<float>(-TTF_FontDescent(f));
    out.lineHeight = static_cast<float>(TTF_FontLineSkip(f));
    int advance = 0;
    spaceAdvance = TTF_GlyphMetrics32(f, U' ', nullptr, nullptr, nullptr, nullptr, &advance) == 0
                       ? static_cast<float>(advance)
                       : out.ascent * 0.3f;
    return true;
}

bool SdlGlyphRasterizer::Advance(const std::string& font, int pixelSize, char32_t c, float& advance) {
    TTF_Font* f = For(font, pixelSize, c);
    int adv = 0;
    if (!f || TTF_GlyphMetrics32(f, c, nullptr, nullptr, nullptr, nullptr, &adv) != 0) return false;
    advance = static_cast<float>(adv);
    return true;
}

bool SdlGlyphRasterizer::Render(const std::string& font, int pixelSize, char32_t c, GlyphBitmap& out) {
    TTF_Font* f = For(font, pixelSize, c);
    if (!f) return false;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
    if (TTF_GlyphMetrics32(f, c, &minx, &maxx, &miny, &maxy, &adv) != 0) return false;
    SDL_Surface* rendered = TTF_RenderGlyph32_Blended(f, c, SDL_Color{255, 255, 255, 255});
    if (!rendered) return false;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (!s) return false;
    // The surface spans the font's whole line height with the pen at x = max(0, -minx) and the
    // baseline `ascent` rows down; keep only the rows and columns that have ink.
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    for (int y = 0; y < s->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x)
            if (row[x * 4 + 3]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    }
    // The box starts inverted, so x1 is still -1 when no pixel had alpha. Success with an empty
    // bitmap tells a space from a glyph that failed.
    if (x1 < 0) {
        SDL_FreeSurface(s);
        out = {};
        return true;  // a blank glyph
    }
    out.width = x1 - x0 + 1;
    out.height = y1 - y0 + 1;
    int penX = minx < 0 ? -minx : 0;
    // With minx -2 the pen is at column 2, so ink from column 0 gives left -2. With ascent 20 and
    // first ink row 6, top is 14 rows above the baseline.
    out.left = x0 - penX;
    out.top = TTF_FontAscent(f) - y0;
    out.coverage.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + (y0 + y) * s->pitch;
        for (int x = 0; x < out.width; ++x)
            out.coverage[static_cast<size_t>(y * out.width + x)] = row[(x0 + x) * 4 + 3];
    }
    SDL_FreeSurface(s);
    return true;
}

}  // namespace km
