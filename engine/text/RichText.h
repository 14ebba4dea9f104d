#pragma once
// The rich-text markup of labels, parsed into runs of equal style:
//   <sprite=N>             inline icon N (0 coin, 1 diamond, 2 video, 3 enemy)
//   <color=#RGB|#RRGGBB|#RRGGBBAA|name> ... </color>
//   <size=60%> or <size=24> ... </size>      relative or absolute size
//   <mspace=0.5em> or <mspace=20> ... </mspace>   every character gets the same advance
//   <space=1em> or <space=12>             horizontal space
//   "\n" and <br>                          line break
// Closing tags restore the enclosing style; a closing tag with nothing open is ignored. Tags
// that are not understood (and a "<" that starts no tag) stay in the text as written.

#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace km {

struct RichLength {
    float value = 0;
    bool em = false;  // relative to the current font size; otherwise in the label's units
    bool operator==(const RichLength&) const = default;
};

struct RichRun {
    enum class Kind { Text, Sprite, Space, LineBreak };
    Kind kind = Kind::Text;
    std::u32string text;  // Text
    int sprite = -1;      // Sprite
    RichLength space;     // Space
    bool hasColor = false;
    Color color;
    float sizeScale = 1;      // relative to the label's font size
    float absoluteSize = 0;   // > 0: this size in the label's units instead
    RichLength mspace;        // value 0: proportional
    bool operator==(const RichRun&) const = default;
};

std::vector<RichRun> ParseRichText(std::string_view utf8);
// Plain text with no markup: one run per line.
std::vector<RichRun> PlainTextRuns(std::string_view utf8);
// "#RGB", "#RRGGBB", "#RRGGBBAA" or a colour name (black, blue, green, orange, purple, red,
// white, yellow, grey, cyan, magenta, lightblue).
bool ParseRichColor(std::string_view text, Color& out);
// Decodes UTF-8; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);

// The sprite shown for <sprite=N>; "" when N has none.
std::string_view InlineSpriteId(int index);
void SetInlineSprites(std::vector<std::string> ids);

}  // namespace km
