#pragma once
// A UI label: rich text laid out inside the element's rectangle (see TextBlock and the markup
// in RichText.h). With autoSize the font shrinks to fit between fontSizeMin and fontSizeMax.

#include <string>

#include "engine/text/TextBlock.h"
#include "engine/ui/Graphic.h"

namespace km {

class Text : public Graphic {
public:
    KM_COMPONENT(Text)

    const std::string& text() const { return block_.text; }
    void SetText(std::string t) { block_.text = std::move(t); }
    TextBlock& block() { return block_; }
    float fontSize() const { return block_.fontSize; }
    void SetFontSize(float s) { block_.fontSize = s; }
    TextAlign alignment() const { return block_.align; }
    void SetAlignment(TextAlign a) { block_.align = a; }
    void SetAutoSize(bool on, float minSize, float maxSize) {
        block_.autoSize = on;
        block_.minSize = minSize;
        block_.maxSize = maxSize;
    }
    // The layout for the element's current rectangle (positions in its own space, from the
    // rectangle's bottom-left).
    const TextLayoutResult& Layout(const Rect& rect) { return block_.Layout(rect.width, rect.height); }

    void Draw(UiDrawContext& context) override;
    void Visit(FieldVisitor& v) override;

private:
    TextBlock block_;
};

}  // namespace km
