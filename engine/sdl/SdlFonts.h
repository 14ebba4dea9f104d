#pragma once
// Glyphs and font metrics from SDL_ttf. Fonts are the TrueType files in the built data's
// fonts/ folder, by name without ".ttf" ("Comfortaa-Bold"); a character a font lacks is taken
// from the fallback font (DejaVuSans) when that has it.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/text/Fonts.h"

typedef struct _TTF_Font TTF_Font;

namespace km {

class SdlGlyphRasterizer final : public IGlyphRasterizer {
public:
    static constexpr const char* kFallbackFont = "DejaVuSans";
    static constexpr size_t kMaxOpenFaces = 64;
    // Null when SDL_ttf cannot start.
    static std::shared_ptr<SdlGlyphRasterizer> Create();
    // Installs one for the fonts system unless one is installed already.
    static void EnsureInstalled();
    ~SdlGlyphRasterizer() override;

    bool Metrics(const std::string& font, int pixelSize, FontMetrics& out, float& spaceAdvance) override;
    bool Advance(const std::string& font, int pixelSize, char32_t c, float& advance) override;
    bool Render(const std::string& font, int pixelSize, char32_t c, GlyphBitmap& out) override;

private:
    SdlGlyphRasterizer() = default;
    TTF_Font* Open(const std::string& font, int pixelSize);
    // A font file's bytes, read once (empty when it cannot be read): every size of a face
    // opens from memory, where each would otherwise seek and read the file in small pieces
    // again (a few milliseconds of the first frame). Faces point into them, so they outlive
    // every open face.
    const std::string& FileBytes(const std::filesystem::path& file);
    // The font that has `c`: the named one, else the fallback, else null.
    TTF_Font* For(const std::string& font, int pixelSize, char32_t c);
    std::map<std::filesystem::path, std::string> files_;  // before open_: faces read from it
    std::map<std::pair<std::string, int>, TTF_Font*> open_;
    std::map<std::string, bool> missingWarned_;
};

}  // namespace km
