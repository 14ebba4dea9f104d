/*
 * Turns styled runs into positioned glyphs in two stages. Runs are first flattened into items
 * whose advances are stored per unit of font size, so the same items can be broken into lines at
 * one trial size after another. Shrink-to-fit repeats that breaking until it settles on a size;
 * the lines are then placed from the top down, each on its own baseline. Measuring shares the item
 * and line stages but places nothing.
 */
#include "engine/text/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Textures.h"
#include "engine/text/Fonts.h"

namespace km {
namespace {

// One character, sprite, space or break with everything layout needs per unit of font size,
// computed once per layout however many sizes shrink-to-fit tries.
struct Item {
    enum Kind : uint8_t { Glyph, Sprite, Space, Break } kind;
    char32_t character = 0;
    int sprite = -1;
    float sizeScale = 1, absoluteSize = 0;
    float advanceEm = 0, advanceUnits = 0;  // cell advance: em part (of its own size) + fixed part
    // The character's own advance, kept even when <mspace> sets the cell's, so drawing can tell
    // the two apart.
    float glyphAdvanceEm = 0;
    bool breakable = false;  // a space after which a line may wrap
    bool hasColor = false;
    Color color;
};

// Width over height of the sprite's region, or 1 when the index has no id, the sprite is not found
// or its region has no height.
float SpriteAspect(int index) {
    std::string_view id = InlineSpriteId(index);
    if (id.empty()) return 1;
    const Sprite* s = Sprites::Find(id);
    return s && s->region.height > 0 ? s->region.width / s->region.height : 1;
}

void BuildItems(const std::vector<RichRun>& runs, int font, std::vector<Item>& items) {
    items.clear();
    for (const RichRun& r : runs) {
        Item base;
        base.sizeScale = r.sizeScale;
        base.absoluteSize = r.absoluteSize;
        base.hasColor = r.hasColor;
        base.color = r.color;
        switch (r.kind) {
            case RichRun::Kind::LineBreak:
                base.kind = Item::Break;
                items.push_back(base);
                break;
            case RichRun::Kind::Space:
                base.kind = Item::Space;
                (r.space.em ? base.advanceEm : base.advanceUnits) = r.space.value;
                items.push_back(base);
                break;
            case RichRun::Kind::Sprite:
                base.kind = Item::Sprite;
                base.sprite = r.sprite;
                // The 0.05 em is a small gap after the icon. A region twice as wide as high gets 2
                // * 1.0 + 0.05 = 2.05 em, which is 41 units at size 20. <mspace> does not apply to
                // sprites.
                base.glyphAdvanceEm = SpriteAspect(r.sprite) * kInlineSpriteHeight + 0.05f;
                base.advanceEm = base.glyphAdvanceEm;
                items.push_back(base);
                break;
            case RichRun::Kind::Text:
                for (char32_t c : r.text) {
                    Item it = base;
                    it.kind = Item::Glyph;
                    it.character = c;
                    it.glyphAdvanceEm = Fonts::Advance(font, c);
                    if (r.mspace.value > 0) {
                        (r.mspace.em ? it.advanceEm : it.advanceUnits) = r.mspace.value;
                    } else {
                        it.advanceEm = it.glyphAdvanceEm;
                    }
                    // Only these two characters allow a wrap; the gap made by a <space> tag does
                    // not.
                    it.breakable = c == U' ' || c == U'\t';
                    items.push_back(it);
                }
                break;
        }
    }
}

// Lines are index ranges into the item list, so they hold only as long as that list is unchanged.
struct Line {
    size_t begin = 0, end = 0;  // items [begin, end)
    float width = 0;            // without trailing spaces
    float maxSize = 0;
};

// Absolute sizes shrink along with the label: <size=24> in a label of size 36 comes out as 24 * 18
// / 36 = 12 when size 18 is tried.
float ItemSize(const Item& it, float size, float baseSize) {
    return it.absoluteSize > 0 ? it.absoluteSize * size / baseSize : it.sizeScale * size;
}
// The fixed part ignores the size, so <mspace=20> stays 20 units wide at each size tried.
float ItemAdvance(const Item& it, float itemSize) {
    return it.advanceEm * itemSize + it.advanceUnits;
}

// Breaks items into lines at `size`; returns the widest line.
float BreakLines(const std::vector<Item>& items, float size, float baseSize, bool wrap, float width,
                 std::vector<Line>& lines) {
    lines.clear();
    Line cur;
    float pen = 0;
    size_t lastBreak = SIZE_MAX;  // index after the last breakable space on this line
    float widthAtBreak = 0;
    // Closes the line before item `end` and starts the next one there, so lines follow each other
    // without gaps. widthAtBreak needs no reset because it is read only while lastBreak is set.
    auto finish = [&](size_t end, float lineWidth) {
        cur.end = end;
        cur.width = lineWidth;
        lines.push_back(cur);
        cur = Line{};
        cur.begin = end;
        pen = 0;
        lastBreak = SIZE_MAX;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        float sz = ItemSize(it, size, baseSize);
        if (it.kind == Item::Break) {
            // The break belongs to the line it ends, and its size counts, so an empty line between
            // two breaks still has a height.
            cur.maxSize = std::max(cur.maxSize, sz);
            finish(i + 1, pen);
            continue;
        }
        float adv = ItemAdvance(it, sz);
        // Spaces never cause a wrap; they may hang over the edge. The last test makes each line
        // take at least one item, so the loop advances even in a box narrower than a character.
        // Example: "aa bb" with advances of 10 and width 40 overflows at the second b (40 + 10),
        // so the first line is items [0, 3) with width 20 and "bb" starts the next.
        if (wrap && !it.breakable && pen + adv > width + 1e-3f && i > cur.begin) {
            if (lastBreak != SIZE_MAX && lastBreak > cur.begin) {
                // Wrap after the last space; the word in progress moves down.
                size_t wordStart = lastBreak;
                finish(wordStart, widthAtBreak);
                // finish() has zeroed the pen and the line's size, so the moved items are added up
                // again; item i itself is added below.
                for (size_t k = wordStart; k < i; ++k) {
                    float ks = ItemSize(items[k], size, baseSize);
                    pen += ItemAdvance(items[k], ks);
                    cur.maxSize = std::max(cur.maxSize, ks);
                }
            } else {
                finish(i, pen);  // a word wider than the box breaks where it must
            }
        }
        cur.maxSize = std::max(cur.maxSize, sz);
        if (it.breakable) {
            // A space that opens a line is no place to wrap, as that would leave a line holding
            // nothing but the space. The width is noted before the space's own advance is added.
            if (pen > 0 || i > cur.begin) {
                widthAtBreak = pen;
                lastBreak = i + 1;
            }
        }
        pen += adv;
    }
    // The width of a line ignores the spaces it ends with.
    float trailing = 0;
    for (size_t k = items.size(); k-- > cur.begin;) {
        if (!items[k].breakable) break;
        trailing += ItemAdvance(items[k], ItemSize(items[k], size, baseSize));
    }
    // Empty text still yields one line, so the list is never empty on return. Text that ends in a
    // break gets no extra line after it.
    if (items.size() > cur.begin || lines.empty()) finish(items.size(), pen - trailing);
    float widest = 0;
    for (Line& l : lines) {
        // A line without items has no size of its own and takes the label's.
        if (l.maxSize <= 0) l.maxSize = size;
        widest = std::max(widest, l.width);
    }
    return widest;
}

// The first line counts its ascent and descent, each later one a full line step at its own largest
// size. With the default metrics, two lines of size 10 take 10 + 12 = 22.
float BlockHeight(const std::vector<Line>& lines, const FontMetrics& m, float lineSpacing) {
    float h = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        float s = lines[i].maxSize;
        h += i == 0 ? (m.ascent + m.descent) * s : (m.lineHeight + lineSpacing) * s;
    }
    return h;
}

// Leaves the lines broken at `size` in `lines`, whether or not they fit. The width is checked
// without wrapping too.
bool Fits(const std::vector<Item>& items, const TextStyle& st, float size, float w, float h,
          std::vector<Line>& lines, const FontMetrics& m) {
    float widest = BreakLines(items, size, st.fontSize, st.wrap, w, lines);
    return widest <= w + 1e-3f && BlockHeight(lines, m, st.lineSpacing) <= h + 1e-3f;
}

}  // namespace

void LayoutText(const std::vector<RichRun>& runs, const TextStyle& style, float boxWidth,
                float boxHeight, TextLayoutResult& out) {
    // Scratch lists kept per thread, so repeated layouts reuse their memory.
    thread_local std::vector<Item> items;
    thread_local std::vector<Line> lines;
    out.glyphs.clear();
    out.lineCount = 0;
    out.bounds = {};
    const FontMetrics& m = Fonts::Metrics(style.font);
    BuildItems(runs, style.font, items);

    float size = style.fontSize;
    bool fits;
    if (style.autoSize && style.maxSize > 0) {
        // Sizes may be canvas units well below a pixel (a world-space canvas): the floor only
        // keeps out a minimum of zero or less, and the search never starts above the maximum.
        float hi = style.maxSize;
        float lo = std::clamp(style.minSize, hi * 0.01f, hi);
        const float precision = std::min(0.25f, hi * 0.01f);
        if (Fits(items, style, hi, boxWidth, boxHeight, lines, m)) {
            size = hi;
        } else {
            // The largest size that fits, to within a hundredth of the range.
            size = lo;
            // `hi` is a size known not to fit; `lo` is the last one that did, or the untested
            // minimum. With sizes 10 to 72 the range of 62 halves to below 0.25 in 8 steps. If
            // nothing fits, the minimum is used and `fits` comes out false.
            for (int step = 0; step < 10 && hi - lo > precision; ++step) {
                float mid = 0.5f * (lo + hi);
                if (Fits(items, style, mid, boxWidth, boxHeight, lines, m)) {
                    lo = mid;
                    size = mid;
                } else {
                    hi = mid;
                }
            }
            size = lo;
        }
    }
    // The last size tried may be one that failed, so the lines are broken again at the chosen size
    // before they are placed.
    fits = Fits(items, style, size, boxWidth, boxHeight, lines, m);
    out.fontSize = size;
    out.fits = fits;
    out.lineCount = static_cast<int>(lines.size());

    float blockHeight = BlockHeight(lines, m, style.lineSpacing);
    // Relies on the order of TextAlign, three columns to a row: Right is 5, giving column 2 and
    // row 1.
    int column = static_cast<int>(style.align) % 3;  // 0 left, 1 centre, 2 right
    int row = static_cast<int>(style.align) / 3;     // 0 top, 1 middle, 2 bottom
    // y points up, so this is the block's upper edge. A centred block of 22 in a box of 100 starts
    // at 61 and ends at 39; one of 120 starts at 110 and spills over equally at both ends.
    float top = row == 0 ? boxHeight : row == 1 ? (boxHeight + blockHeight) * 0.5f : blockHeight;
    float baseline = top;
    float minX = boxWidth, maxX = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        float s = line.maxSize;
        // These steps must match BlockHeight, or the vertical alignment drifts from the height it
        // was computed with.
        baseline -= li == 0 ? m.ascent * s : (m.lineHeight + style.lineSpacing) * s;
        float x = column == 0   ? 0
                  : column == 1 ? (boxWidth - line.width) * 0.5f
                                : boxWidth - line.width;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x + line.width);
        for (size_t i = line.begin; i < line.end; ++i) {
            const Item& it = items[i];
            if (it.kind == Item::Break) continue;
            float sz = ItemSize(it, size, style.fontSize);
            float adv = ItemAdvance(it, sz);
            if (it.kind == Item::Glyph || it.kind == Item::Sprite) {
                LaidGlyph g;
                g.isSprite = it.kind == Item::Sprite;
                g.character = it.character;
                g.sprite = it.sprite;
                g.x = x;
                g.baseline = baseline;
                g.size = sz;
                g.advance = adv;
                g.glyphAdvance = it.glyphAdvanceEm * sz;
                g.hasColor = it.hasColor;
                g.color = it.color;
                // Spaces only move the pen.
                if (!(g.character == U' ' && !g.isSprite)) out.glyphs.push_back(g);
            }
            x += adv;
        }
    }
    float bottom = baseline - (lines.empty() ? 0 : m.descent * lines.back().maxSize);
    out.bounds =
        lines.empty() ? Rect{} : Rect{minX, bottom, std::max(0.0f, maxX - minX), top - bottom};
}

Vector2 MeasureText(const std::vector<RichRun>& runs, const TextStyle& style, float width) {
    thread_local std::vector<Item> items;
    thread_local std::vector<Line> lines;
    const FontMetrics& m = Fonts::Metrics(style.font);
    BuildItems(runs, style.font, items);
    // With autoSize the text is measured at its maximum, while fontSize stays the base that
    // absolute sizes are scaled against.
    float size = style.autoSize && style.maxSize > 0 ? style.maxSize : style.fontSize;
    bool wrap = style.wrap && std::isfinite(width);
    float widest = BreakLines(items, size, style.fontSize, wrap, wrap ? width : 0, lines);
    // BreakLines gives empty text one line, so without this an empty label would claim a line's
    // height.
    if (items.empty()) return {0, 0};
    return {widest, BlockHeight(lines, m, style.lineSpacing)};
}

}  // namespace km
