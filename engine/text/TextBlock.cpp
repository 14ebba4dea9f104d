/*
 * Caches a label's work in stages: runs parsed from the text, a full layout for one box, and two
 * measured sizes. Layout and PreferredSize compare the current fields with the key stored beside
 * their result, so callers may assign the public fields directly without telling the block. On a
 * mismatch they parse if needed, lay out or measure, and then store the new key.
 */
#include "engine/text/TextBlock.h"

#include <cmath>

#include "engine/Fields.h"
#include "engine/text/Fonts.h"

namespace km {

TextBlock::Key TextBlock::MakeKey(float width, float height) const {
    return {text,   font,  fontSize, minSize,  maxSize,  lineSpacing,        width,
            height, align, wrap,     autoSize, richText, Fonts::generation()};
}

// A new setting that affects layout must be compared here and copied in MakeKey, or changing it
// would keep returning the stale result. The two strings come last, so a differing number or flag
// skips comparing them.
bool TextBlock::Matches(const Key& k, float width, float height) const {
    return k.width == width && k.height == height && k.fontSize == fontSize &&
           k.minSize == minSize && k.maxSize == maxSize && k.lineSpacing == lineSpacing &&
           k.align == align && k.wrap == wrap && k.autoSize == autoSize && k.richText == richText &&
           k.fontGeneration == Fonts::generation() && k.text == text && k.font == font;
}

int TextBlock::fontId() {
    if (fontId_ < 0 || fontIdName_ != font) {
        fontId_ = Fonts::Id(font);
        fontIdName_ = font;
    }
    return fontId_;
}

void TextBlock::Parse() {
    // The runs depend only on the text and the richText flag, so a new box or font size lays out
    // the same runs again without parsing.
    if (parsed_ && parsedText_ == text && parsedRich_ == richText) return;
    runs_ = richText ? ParseRichText(text) : PlainTextRuns(text);
    parsedText_ = text;
    parsedRich_ = richText;
    parsed_ = true;
}

TextStyle TextBlock::Style() {
    TextStyle style;
    style.font = fontId();
    style.fontSize = fontSize;
    style.align = align;
    style.wrap = wrap;
    style.autoSize = autoSize;
    style.minSize = minSize;
    style.maxSize = maxSize;
    style.lineSpacing = lineSpacing;
    return style;
}

const TextLayoutResult& TextBlock::Layout(float width, float height) {
    if (valid_ && Matches(key_, width, height)) return result_;
    Parse();
    LayoutText(runs_, Style(), width, height, result_);
    key_ = MakeKey(width, height);
    valid_ = true;
    return result_;
}

Vector2 TextBlock::PreferredSize(float width) {
    // An infinite width uses slot 0 and a finite one slot 1, so asking for both in turn keeps both
    // cached, while two alternating finite widths replace each other.
    int slot = std::isfinite(width) ? 1 : 0;
    if (measureValid_[slot] && Matches(measureKey_[slot], width, 0)) return measured_[slot];
    Parse();
    measured_[slot] = MeasureText(runs_, Style(), width);
    measureKey_[slot] = MakeKey(width, 0);
    measureValid_[slot] = true;
    return measured_[slot];
}

void TextBlock::Visit(FieldVisitor& v) {
    v.Field("text", text);
    v.Field("font", font);
    v.Field("fontSize", fontSize);
    v.Field("alignment", align);
    v.Field("wrap", wrap);
    v.Field("autoSize", autoSize);
    v.Field("fontSizeMin", minSize);
    v.Field("fontSizeMax", maxSize);
    v.Field("lineSpacing", lineSpacing);
    v.Field("richText", richText);
}

}  // namespace km
