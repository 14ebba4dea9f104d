#pragma once
// The text and settings of a label, with its parsed runs and layout cached until the text,
// a setting or the box changes. UI labels and world-space text both keep one.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/text/TextLayout.h"

namespace km {

class FieldVisitor;

class TextBlock {
public:
    std::string text;
    std::string font{"Comfortaa-Bold"};
    float fontSize = 36;
    TextAlign align = TextAlign::Center;
    bool wrap = true;
    bool autoSize = false;
    float minSize = 10, maxSize = 72;
    float lineSpacing = 0;
    bool richText = true;

    // The layout for a box of that size; recomputed only when something changed.
    const TextLayoutResult& Layout(float width, float height);
    // The size the text wants: its natural size for an infinite width, or the height it
    // takes wrapped at `width` (see MeasureText). Cached like the layout.
    Vector2 PreferredSize(float width);
    int fontId();
    // Declares the fields above for content (names as written here).
    void Visit(FieldVisitor& v);

private:
    struct Key {
        std::string text, font;
        float fontSize, minSize, maxSize, lineSpacing, width, height;
        TextAlign align;
        bool wrap, autoSize, richText;
        uint32_t fontGeneration;
    };
    Key MakeKey(float width, float height) const;
    // Whether `key` was made from the current settings and this box (without copying the
    // text, which labels rewritten every frame would otherwise pay for twice).
    bool Matches(const Key& key, float width, float height) const;
    TextStyle Style();
    void Parse();
    bool valid_ = false;
    Key key_{};
    std::vector<RichRun> runs_;
    std::string parsedText_;
    bool parsedRich_ = true;
    bool parsed_ = false;
    int fontId_ = -1;
    std::string fontIdName_;
    TextLayoutResult result_;
    // Two measures live side by side: the natural size and the height at one width.
    bool measureValid_[2] = {false, false};
    Key measureKey_[2]{};
    Vector2 measured_[2]{};
};

}  // namespace km
