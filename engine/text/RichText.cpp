/*
 * Turns marked-up UTF-8 into a flat list of runs, each carrying the complete style it is drawn
 * with. Parser walks the text once: Tag handles what stands between angle brackets and either
 * changes a style stack or adds a run, while other text is decoded and goes through Append. Styled
 * copies the tops of the stacks into each new run, so later tags don't affect runs already made.
 * Markup that is not understood stays visible as text. The list of inline sprites is separate
 * shared state, which the parser doesn't consult: a sprite run holds just the index.
 */
#include "engine/text/RichText.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace km {
namespace {

std::vector<std::string>& InlineSprites() {
    static std::vector<std::string> ids{"icons/coin", "icons/diamond", "icons/video", "icons/enemy"};
    return ids;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The casts below are needed because tolower is undefined for negative values, which a plain
    // char from UTF-8 text can have.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Strips spaces and quotes in any mix from both ends, so a quoted value reads like a bare one. The
// result is a view into the same characters.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
    return s;
}

// The whole string must be a number: "12x", "+3" and an empty string give nullopt.
std::optional<float> Number(std::string_view s) {
    float v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// "0.5em", "12", "12px": a length; nullopt when malformed or negative.
std::optional<RichLength> Length(std::string_view s) {
    RichLength len;
    // A bare "em" is not long enough to lose its suffix and then fails as a number. "0.5em"
    // becomes value 0.5 with em set.
    if (s.size() > 2 && EqualsNoCase(s.substr(s.size() - 2), "em")) {
        len.em = true;
        s.remove_suffix(2);
    } else if (s.size() > 2 && EqualsNoCase(s.substr(s.size() - 2), "px")) {
        s.remove_suffix(2);
    }
    auto v = Number(s);
    if (!v || *v < 0) return std::nullopt;
    len.value = *v;
    return len;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Either a factor on the base size or a fixed size; absolute stays 0 when the factor applies.
struct SizeStyle {
    float scale = 1;
    float absolute = 0;
};

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Good for one call per Parser, since the runs are moved out at the end.
    std::vector<RichRun> Run() {
        size_t i = 0;
        while (i < text_.size()) {
            char c = text_[i];
            if (c == '<') {
                size_t close = text_.find('>', i + 1);
                // Tag changes nothing when it returns false, so the '<' can then be treated as
                // ordinary text.
                if (close != std::string_view::npos && Tag(text_.substr(i + 1, close - i - 1))) {
                    i = close + 1;
                    continue;
                }
            }
            if (c == '\n') {
                Break();
                ++i;
                continue;
            }
            // Starting at i + 1 takes in a '<' that was no tag, which keeps the loop moving. "a<b"
            // is read as "a" and "<b", which Append joins again. Cutting at '<' or a newline never
            // splits a character, as those bytes don't occur inside a multi-byte UTF-8 sequence.
            size_t next = i + 1;
            while (next < text_.size() && text_[next] != '<' && text_[next] != '\n') ++next;
            Append(DecodeUtf8(text_.substr(i, next - i)));
            i = next;
        }
        return std::move(runs_);
    }

private:
    // Only the innermost entry of each stack counts. Nested sizes don't multiply: 50% inside 50%
    // gives a scale of 0.5, not 0.25.
    RichRun Styled(RichRun::Kind kind) const {
        RichRun r;
        r.kind = kind;
        if (!colors_.empty()) {
            r.hasColor = true;
            r.color = colors_.back();
        }
        if (!sizes_.empty()) {
            r.sizeScale = sizes_.back().scale;
            r.absoluteSize = sizes_.back().absolute;
        }
        if (!mspaces_.empty()) r.mspace = mspaces_.back();
        return r;
    }
    void Append(const std::u32string& text) {
        if (text.empty()) return;
        RichRun r = Styled(RichRun::Kind::Text);
        if (!runs_.empty()) {
            RichRun& last = runs_.back();
            // Comparing a copy without its text tests the style alone, so text joins the previous
            // run only when everything else matches. A line break or sprite in between prevents
            // joining.
            RichRun probe = last;
            probe.text.clear();
            if (last.kind == RichRun::Kind::Text && probe == r) {
                last.text += text;
                return;
            }
        }
        r.text = text;
        runs_.push_back(std::move(r));
    }
    void Break() { runs_.push_back(Styled(RichRun::Kind::LineBreak)); }

    // Each kind of tag nests on its own: </color> ends the innermost colour and leaves any
    // size opened inside it alone. A closing tag with nothing open is dropped.
    bool Close(std::string_view name) {
        if (EqualsNoCase(name, "color")) {
            if (!colors_.empty()) colors_.pop_back();
        } else if (EqualsNoCase(name, "size")) {
            if (!sizes_.empty()) sizes_.pop_back();
        } else if (EqualsNoCase(name, "mspace")) {
            if (!mspaces_.empty()) mspaces_.pop_back();
        } else {
            // An unknown name makes the closing tag show up as text.
            return false;
        }
        return true;
    }

    // Handles the part between the brackets; true means the tag is consumed and not shown.
    bool Tag(std::string_view body) {
        if (body.empty()) return false;
        if (body.front() == '/') return Close(body.substr(1));
        if (EqualsNoCase(body, "br")) {
            Break();
            return true;
        }
        size_t eq = body.find('=');
        if (eq == std::string_view::npos) return false;
        std::string_view name = body.substr(0, eq), value = Trim(body.substr(eq + 1));
        if (EqualsNoCase(name, "sprite")) {
            auto n = Number(value);
            // Accepts whole numbers only: 2.0 passes, while 2.5 differs from its truncated 2 and
            // is refused. Whether the index exists in the sprite list is not checked here.
            if (!n || *n < 0 || *n != static_cast<float>(static_cast<int>(*n))) return false;
            RichRun r = Styled(RichRun::Kind::Sprite);
            r.sprite = static_cast<int>(*n);
            runs_.push_back(r);
            return true;
        }
        if (EqualsNoCase(name, "color")) {
            Color c;
            if (!ParseRichColor(value, c)) return false;
            colors_.push_back(c);
            return true;
        }
        if (EqualsNoCase(name, "size")) {
            if (!value.empty() && value.back() == '%') {
                auto v = Number(value.substr(0, value.size() - 1));
                if (!v || *v <= 0) return false;
                // A value of "50%" becomes scale 0.5.
                sizes_.push_back({*v / 100.0f, 0});
                return true;
            }
            auto len = Length(value);
            if (!len || len->value <= 0) return false;
            // "1.5em" gives scale 1.5 with no fixed size, and "24" or "24px" gives scale 1 with a
            // fixed size of 24.
            sizes_.push_back(len->em ? SizeStyle{len->value, 0} : SizeStyle{1, len->value});
            return true;
        }
        if (EqualsNoCase(name, "mspace")) {
            auto len = Length(value);
            // Unlike a size, a zero length is accepted here.
            if (!len) return false;
            mspaces_.push_back(*len);
            return true;
        }
        if (EqualsNoCase(name, "space")) {
            auto len = Length(value);
            if (!len) return false;
            // Adds a run at once and opens nothing, so this tag needs no closing one.
            RichRun r = Styled(RichRun::Kind::Space);
            r.space = *len;
            runs_.push_back(r);
            return true;
        }
        return false;
    }

    std::string_view text_;
    std::vector<RichRun> runs_;
    std::vector<Color> colors_;
    std::vector<SizeStyle> sizes_;
    std::vector<RichLength> mspaces_;
};

}  // namespace

// Takes the payload bits of the lead byte, then six more from each continuation byte: C3 A9 gives
// 3, then 3 * 64 + 0x29 = 0xE9. Malformed input yields U+FFFD and never fails the call.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out.push_back(U'\uFFFD'); ++i; continue; }
        if (i + static_cast<size_t>(extra) >= s.size() && extra > 0) {  // cut off at the end
            out.push_back(U'\uFFFD');
            break;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Skips the lead byte alone, so the bytes after it are read afresh: C3 41 gives U+FFFD and
        // then 'A'.
        if (!ok) { out.push_back(U'\uFFFD'); ++i; continue; }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// Accepts # with 3, 6 or 8 hex digits, or a name from the table in any letter case. `out` is left
// alone when it returns false.
bool ParseRichColor(std::string_view text, Color& out) {
    text = Trim(text);
    if (!text.empty() && text.front() == '#') {
        std::string_view h = text.substr(1);
        int d[8];
        // Reads no more than the eight digits `d` has room for; other lengths are turned down
        // further on.
        for (size_t i = 0; i < h.size() && i < 8; ++i)
            if ((d[i] = HexDigit(h[i])) < 0) return false;
        auto byte = [&](int hi, int lo) { return static_cast<float>(d[hi] * 16 + d[lo]) / 255.0f; };
        if (h.size() == 3) {
            // Multiplying by 17 doubles the digit: 8 becomes 136, which is 0x88.
            out = {static_cast<float>(d[0] * 17) / 255.0f, static_cast<float>(d[1] * 17) / 255.0f,
                   static_cast<float>(d[2] * 17) / 255.0f, 1};
            return true;
        }
        if (h.size() == 6 || h.size() == 8) {
            // Without a fourth pair the colour is opaque. "#ff800080" gives red 1, green 128/255,
            // blue 0 and alpha 128/255.
            out = {byte(0, 1), byte(2, 3), byte(4, 5), h.size() == 8 ? byte(6, 7) : 1.0f};
            return true;
        }
        return false;
    }
    struct Named {
        const char* name;
        Color color;
    };
    static const Named kNames[] = {
        {"black", {0, 0, 0, 1}},          {"blue", {0, 0, 1, 1}},          {"green", {0, 1, 0, 1}},
        {"orange", {1, 0.5f, 0, 1}},       {"purple", {0.63f, 0.13f, 0.94f, 1}}, {"red", {1, 0, 0, 1}},
        {"white", {1, 1, 1, 1}},          {"yellow", {1, 1, 0, 1}},        {"grey", {0.5f, 0.5f, 0.5f, 1}},
        {"gray", {0.5f, 0.5f, 0.5f, 1}},  {"cyan", {0, 1, 1, 1}},          {"magenta", {1, 0, 1, 1}},
        {"lightblue", {0.68f, 0.85f, 0.9f, 1}},
    };
    for (const Named& n : kNames)
        if (EqualsNoCase(text, n.name)) {
            out = n.color;
            return true;
        }
    return false;
}

std::vector<RichRun> ParseRichText(std::string_view utf8) { return Parser(utf8).Run(); }

// Only newlines matter here; angle brackets stay text. An empty line adds no text run, so "a\n\nb"
// gives text, break, break, text, and a trailing newline ends the list with a break.
std::vector<RichRun> PlainTextRuns(std::string_view utf8) {
    std::vector<RichRun> runs;
    size_t start = 0;
    for (;;) {
        size_t nl = utf8.find('\n', start);
        std::string_view line = utf8.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!line.empty()) {
            RichRun r;
            r.text = DecodeUtf8(line);
            runs.push_back(std::move(r));
        }
        if (nl == std::string_view::npos) break;
        RichRun br;
        br.kind = RichRun::Kind::LineBreak;
        runs.push_back(br);
        start = nl + 1;
    }
    return runs;
}

// An index outside the list gives an empty view. The view points into the list, so it must not be
// kept across SetInlineSprites.
std::string_view InlineSpriteId(int index) {
    auto& ids = InlineSprites();
    return index >= 0 && static_cast<size_t>(index) < ids.size() ? std::string_view(ids[static_cast<size_t>(index)])
                                                                 : std::string_view();
}

// Replaces the whole list, so the numbers used in sprite tags refer to positions in the new one.
void SetInlineSprites(std::vector<std::string> ids) { InlineSprites() = std::move(ids); }

}  // namespace km
