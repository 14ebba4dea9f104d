#pragma once
// Textures and sprites as the render model knows them: sizes and where the pixels come from.
// Pixels themselves are the backend's business, except for textures made in memory (the
// glyph atlas, test patterns), whose RGBA bytes live here and carry a version the backend
// watches to re-upload.
//
// A sprite id is the art path below the built data's art/ folder without ".png"
// ("rigs/knight/torso", "icons/coin"); art is drawn at 100 pixels per world unit.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace km {

struct TextureInfo {
    std::filesystem::path file;  // empty for memory textures
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // memory textures: RGBA, row-major from the top row
    uint32_t version = 1;
};

class Textures {
public:
    // Registers a PNG file (its size read from the header). 0 when it is missing or not a
    // PNG; that is logged once per file.
    static int Load(const std::filesystem::path& file);
    // A transparent texture kept in memory.
    static int Create(int width, int height);
    // nullptr for 0 or an unknown id.
    static TextureInfo* Get(int id);
    // Marks a memory texture's pixels as changed.
    static void Touch(int id);
    static size_t Count();
    // Time backends spent decoding texture files, in seconds (start-up statistics); a backend
    // reports each decode.
    static void NoteDecode(double seconds);
    static double decodeSeconds();
    // Forgets every texture and sprite (tests, a change of data folder).
    static void Reset();
    // Bumped by Reset so backends drop what they uploaded.
    static uint32_t generation();
};

struct Sprite {
    std::string id;
    int texture = 0;
    Rect region;  // in texture pixels, y from the top
    float pixelsPerUnit = 100;
    // World size at scale 1.
    Vector2 size() const { return {region.width / pixelsPerUnit, region.height / pixelsPerUnit}; }
};

class Sprites {
public:
    static constexpr float kPixelsPerUnit = 100;
    // The sprite for an id, loaded from art/<id>.png in the data folder on first use;
    // nullptr (logged once) when there is no such art.
    static const Sprite* Find(std::string_view id);
    // Defines a sprite over part of a texture (atlases, generated textures, tests).
    static const Sprite* Define(std::string id, int texture, Rect region,
                                float pixelsPerUnit = kPixelsPerUnit);
    // Changes whenever a sprite pointer handed out earlier may have gone stale.
    static uint32_t generation();
};

// Reads width and height from a PNG header; false when the file is not a PNG.
bool ReadPngSize(const std::filesystem::path& file, int& width, int& height);

}  // namespace km
