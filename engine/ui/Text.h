#pragma once
// A UI label: rich text laid out inside the element's rectangle (see TextBlock and the markup
// in RichText.h). With autoSize the font shrinks to fit between fontSizeMin and fontSizeMax.
// For layout it reports a preferred size from its laid-out text: its natural width, and the
// height it takes wrapped at the width it was given (its minimum is 0 on both axes).

#include <string>

#include "engine/text/TextBlock.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

namespace km {

class Text : public Graphic, public LayoutSource {
public:
    KM_COMPONENT(Text)

    const std::string& text() const { return block_.text; }
    void SetText(std::string t) {
        if (t == block_.text) return;
        block_.text = std::move(t);
        LayoutChanged();
    }
    // Changed through the setters, so that layout sees every change.
    const TextBlock& block() const { return block_; }
    float fontSize() const { return block_.fontSize; }
    void SetFontSize(float s) { Set(block_.fontSize, s); }
    TextAlign alignment() const { return block_.align; }
    void SetAlignment(TextAlign a) { block_.align = a; }
    void SetAutoSize(bool on, float minSize, float maxSize) {
        Set(block_.autoSize, on);
        Set(block_.minSize, minSize);
        Set(block_.maxSize, maxSize);
    }
    void SetFont(std::string font) {
        if (font == block_.font) return;
        block_.font = std::move(font);
        LayoutChanged();
    }
    void SetWrap(bool on) { Set(block_.wrap, on); }
    void SetLineSpacing(float ems) { Set(block_.lineSpacing, ems); }
    void SetRichText(bool on) { Set(block_.richText, on); }

    // The layout for the element's current rectangle (positions in its own space, from the
    // rectangle's bottom-left).
    const TextLayoutResult& Layout(const Rect& rect) {
        return block_.Layout(rect.width, rect.height);
    }
    // The size the text wants: natural for an infinite width, else wrapped at `width`.
    Vector2 PreferredSize(float width) { return block_.PreferredSize(width); }

    void Draw(UiDrawContext& context) override;
    void OnEnable() override;
    void OnDisable() override;
    void Visit(FieldVisitor& v) override;

private:
    template <class T>
    void Set(T& field, T v) {
        if (field == v) return;
        field = v;
        LayoutChanged();
    }
    TextBlock block_;
};

}  // namespace km
