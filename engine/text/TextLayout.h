#pragma once
// Lays rich-text runs out in a box: word wrapping, line breaks, alignment, inline sprites at
// the text's height, and shrink-to-fit (the largest size between a minimum and a maximum at
// which everything fits). Positions come out in the box's own units with the origin at its
// bottom-left corner and y up; drawing turns them into pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Fields.h"
#include "engine/Math.h"
#include "engine/text/RichText.h"

namespace km {

enum class TextAlign : uint8_t {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    BottomLeft,
    Bottom,
    BottomRight
};
template <>
struct EnumNames<TextAlign> {
    static constexpr std::string_view names[] = {"TopLeft",    "Top",    "TopRight",
                                                 "Left",       "Center", "Right",
                                                 "BottomLeft", "Bottom", "BottomRight"};
};

struct TextStyle {
    int font = 0;         // Fonts::Id
    float fontSize = 36;  // in the box's units
    TextAlign align = TextAlign::Center;
    bool wrap = true;
    bool autoSize = false;  // shrink (or grow) to fit between minSize and maxSize
    float minSize = 10, maxSize = 72;
    float lineSpacing = 0;  // extra space between lines, in ems
};

struct LaidGlyph {
    bool isSprite = false;
    char32_t character = 0;
    int sprite = -1;
    float x = 0;  // pen position (left of the advance cell)
    float baseline = 0;
    float size = 0;          // font size of this glyph, box units
    float advance = 0;       // cell width, box units
    float glyphAdvance = 0;  // the glyph's own advance (differs from the cell under <mspace>)
    bool hasColor = false;   // a colour tag applies; otherwise the label's colour does
    Color color;
};

struct TextLayoutResult {
    std::vector<LaidGlyph> glyphs;
    float fontSize = 0;  // the size used (after shrink-to-fit)
    Rect bounds;         // of the laid-out lines, box units
    int lineCount = 0;
    bool fits = true;  // everything fits the box at the size used
};

// Height of an inline sprite and how far it sits below the baseline, in ems.
constexpr float kInlineSpriteHeight = 1.0f;
constexpr float kInlineSpriteDrop = 0.18f;

void LayoutText(const std::vector<RichRun>& runs, const TextStyle& style, float boxWidth,
                float boxHeight, TextLayoutResult& out);

// The size the text takes at the style's font size (its largest with autoSize): the widest
// line and the height of the lines, wrapped at `width` when the style wraps (an infinite
// width gives the text's natural, unwrapped size).
Vector2 MeasureText(const std::vector<RichRun>& runs, const TextStyle& style, float width);

}  // namespace km
