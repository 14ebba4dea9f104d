#include "core/SaveFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace km::SaveFormat {
namespace {

static_assert(kScrambleBase % 2 == 1, "an even base turns the masks into zeros after a few bytes");

// Every odd number to the 64th power is 1 modulo 256, so the masks repeat every 64 bytes and
// one table of 64 serves files of any length.
constexpr size_t kMaskPeriod = 64;

const std::array<uint8_t, kMaskPeriod>& Masks() {
    static const std::array<uint8_t, kMaskPeriod> masks = [] {
        std::array<uint8_t, kMaskPeriod> m{};
        for (size_t i = 0; i < kMaskPeriod; ++i)
            m[i] = static_cast<uint8_t>(PotMod(kScrambleBase, static_cast<int64_t>(i), 256));
        return m;
    }();
    return masks;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// out[i] = in[i] ^ mask(i). Whole periods go through a loop the compiler can vectorise.
void XorMasks(const uint8_t* in, uint8_t* out, size_t n) {
    const auto& masks = Masks();
    size_t i = 0;
    for (; i + kMaskPeriod <= n; i += kMaskPeriod)
        for (size_t j = 0; j < kMaskPeriod; ++j)
            out[i + j] = static_cast<uint8_t>(in[i + j] ^ masks[j]);
    for (size_t j = 0; i < n; ++i, ++j) out[i] = static_cast<uint8_t>(in[i] ^ masks[j]);
}

// Exponents from -4 up to (not including) the threshold are written out in full; others get
// the exponent form. Doubles switch at 15 digits, floats at 7, as the general number form does.
constexpr int kDoubleDigits = 15, kDoubleRoundTripDigits = 17, kDoubleThreshold = 15;
constexpr int kFloatDigits = 7, kFloatRoundTripDigits = 9, kFloatThreshold = 7;

// `sci` is to_chars' scientific text ("-1.25e+20"); `out` gets the general form ("-1.25E+20").
void LayOut(std::string_view sci, int threshold, std::string& out) {
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    size_t e = sci.find('e');
    char digits[40];
    size_t n = 0;
    for (size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits[n++] = sci[i];
    while (n > 1 && digits[n - 1] == '0') --n;
    std::string_view exponentText = sci.substr(e + 1);
    bool negativeExponent = exponentText.front() == '-';
    exponentText.remove_prefix(1);  // to_chars always writes the exponent's sign
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    if (negativeExponent) exponent = -exponent;

    if (exponent >= threshold || exponent < -4) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits + 1, n - 1);
        }
        out += 'E';
        out += exponent < 0 ? '-' : '+';
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        char buf[8];
        auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
        out.append(buf, r.ptr);
    } else if (exponent >= 0) {
        size_t whole = static_cast<size_t>(exponent) + 1;
        if (n <= whole) {
            out.append(digits, n);
            out.append(whole - n, '0');
        } else {
            out.append(digits, whole);
            out += '.';
            out.append(digits + whole, n - whole);
        }
    } else {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out.append(digits, n);
    }
}

template <class F>
void AppendReal(F value, int digits, int roundTripDigits, int threshold, std::string& out) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "Infinity" : "-Infinity";
        return;
    }
    if (value == 0) {
        out += std::signbit(value) ? "-0" : "0";
        return;
    }
    char buf[48];
    std::to_chars_result r;
    if (std::is_same_v<F, double> && std::isnormal(value)) {
        // For normal doubles the 15-digit grid is coarser than the spacing of doubles, so
        // the shortest text that reads back, when it has at most 15 digits, is exactly the
        // 15-digit rounding without its trailing zeros; past 15 it takes 17. This skips a
        // trial parse per value.
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        const char* e =
            std::find(static_cast<const char*>(buf), static_cast<const char*>(r.ptr), 'e');
        if (std::count_if(static_cast<const char*>(buf), e, IsDigit) > digits)
            r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                              roundTripDigits - 1);
    } else {
        // Floats and denormals are not that regular (near 1e10 two 7-digit texts name one
        // float), so the short rounding is tried and checked.
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
        F back{};
        auto p = std::from_chars(buf, r.ptr, back);
        if (p.ec != std::errc{} || back != value)
            r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                              roundTripDigits - 1);
    }
    LayOut(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), threshold, out);
}

void AppendInt(int32_t value, std::string& out) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

// Checks the number grammar (sign, digits with at most one decimal mark, optional exponent)
// and hands from_chars a copy with a decimal point and no leading plus.
template <class F>
std::optional<F> ParseReal(std::string_view t) {
    if (t == "NaN") return std::numeric_limits<F>::quiet_NaN();
    if (t == "Infinity" || t == "+Infinity") return std::numeric_limits<F>::infinity();
    if (t == "-Infinity") return -std::numeric_limits<F>::infinity();

    std::string copy;
    copy.reserve(t.size());
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        if (t[i] == '-') copy += '-';
        ++i;
    }
    size_t mantissaDigits = 0;
    bool mark = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (IsDigit(c)) {
            ++mantissaDigits;
            copy += c;
        } else if ((c == '.' || c == ',') && !mark) {
            mark = true;
            copy += '.';
        } else {
            break;
        }
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        copy += 'e';
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) copy += t[i++];
        size_t exponentDigits = 0;
        for (; i < t.size() && IsDigit(t[i]); ++i, ++exponentDigits) copy += t[i];
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;

    F value{};
    auto r =
        std::from_chars(copy.data(), copy.data() + copy.size(), value, std::chars_format::general);
    if (r.ec != std::errc{} || r.ptr != copy.data() + copy.size()) return std::nullopt;
    return value;
}

std::string Shorten(std::string_view s) {
    constexpr size_t kMax = 40;
    if (s.size() <= kMax) return std::string(s);
    return std::string(s.substr(0, kMax)) + "...";
}

// Collects problems, keeping the log readable when a whole file is garbage.
struct Problems {
    ParseResult& result;
    size_t hidden = 0;
    void Add(std::string message) {
        constexpr size_t kMaxShown = 20;
        if (result.problems.size() < kMaxShown)
            result.problems.push_back(std::move(message));
        else
            ++hidden;
    }
    void Finish() {
        if (hidden) result.problems.push_back("and " + std::to_string(hidden) + " more problems");
        if (!result.problems.empty() && result.outcome == Outcome::Clean)
            result.outcome = Outcome::Damaged;
    }
};

constexpr std::string_view kSectionNames[] = {"integers", "doubles", "floats", "texts"};

template <class V, class ParseFn>
void AddEntry(SaveTable<V>& table, size_t section, std::string_view key, std::string_view valueText,
              ParseFn parse, Problems& problems) {
    std::optional<V> value = parse(valueText);
    if (!value) {
        problems.Add(std::string(kSectionNames[section]) + ": the value of '" + Shorten(key) +
                     "' does not read as " + (section == 0 ? "a whole number" : "a number") +
                     ": '" + Shorten(valueText) + "'");
        return;
    }
    if (!table.Set(key, std::move(*value)))
        problems.Add(std::string(kSectionNames[section]) + ": '" + Shorten(key) +
                     "' is given twice; the last is kept");
}

void ParseEntry(size_t section, std::string_view entry, SaveTables& out, Problems& problems) {
    size_t colon = entry.find(':');
    if (colon == std::string_view::npos) {
        problems.Add(std::string(kSectionNames[section]) + ": entry '" + Shorten(entry) +
                     "' has no ':'");
        return;
    }
    std::string_view key = entry.substr(0, colon), value = entry.substr(colon + 1);
    switch (section) {
        case 0:
            AddEntry(out.ints, section, key, value, ParseInt, problems);
            break;
        case 1:
            AddEntry(out.doubles, section, key, value, ParseDouble, problems);
            break;
        case 2:
            AddEntry(out.floats, section, key, value, ParseFloat, problems);
            break;
        default:
            if (!out.strings.Set(key, std::string(value)))
                problems.Add("texts: '" + Shorten(key) + "' is given twice; the last is kept");
            break;
    }
}

// A section that is not closed by "|" is where the file was cut off, so its last entry, if
// it lacks its ";", may be a cut value ("Gold:12" of "Gold:1250") and is dropped.
void ParseSection(size_t section, std::string_view text, bool closed, SaveTables& out,
                  Problems& problems) {
    size_t start = 0;
    while (start < text.size()) {
        size_t semi = text.find(';', start);
        bool terminated = semi != std::string_view::npos;
        std::string_view entry =
            text.substr(start, terminated ? semi - start : std::string_view::npos);
        start = terminated ? semi + 1 : text.size();
        if (entry.empty()) continue;
        if (!terminated && !closed) {
            problems.Add(std::string(kSectionNames[section]) + ": entry '" + Shorten(entry) +
                         "' is cut off and was dropped");
            continue;
        }
        ParseEntry(section, entry, out, problems);
    }
}

// Without the spaces, tabs, carriage returns and line feeds at its end.
std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool IsOtherVersionHeader(std::string_view line) {
    constexpr std::string_view kPrefix = "SaveVersion: ";
    if (line.size() <= kPrefix.size() || line.substr(0, kPrefix.size()) != kPrefix) return false;
    for (char c : line.substr(kPrefix.size()))
        if (!IsDigit(c)) return false;
    return true;
}

}  // namespace

int64_t PotMod(int64_t p, int64_t k, int64_t mod) {
    if (k == 0) return 1;
    int64_t half = PotMod(p, k / 2, mod);
    int64_t result = half * half % mod;
    if (k % 2 == 1) result = result * (((p % mod) + mod) % mod) % mod;
    return result;
}

std::vector<uint8_t> Scramble(std::string_view text) {
    std::vector<uint8_t> bytes(text.size());
    XorMasks(reinterpret_cast<const uint8_t*>(text.data()), bytes.data(), text.size());
    return bytes;
}

std::string Unscramble(std::span<const uint8_t> bytes) {
    std::string text(bytes.size(), '\0');
    XorMasks(bytes.data(), reinterpret_cast<uint8_t*>(text.data()), bytes.size());
    return text;
}

std::string FormatInt(int32_t value) {
    std::string s;
    AppendInt(value, s);
    return s;
}

std::string FormatDouble(double value) {
    std::string s;
    AppendReal(value, kDoubleDigits, kDoubleRoundTripDigits, kDoubleThreshold, s);
    return s;
}

std::string FormatFloat(float value) {
    std::string s;
    AppendReal(value, kFloatDigits, kFloatRoundTripDigits, kFloatThreshold, s);
    return s;
}

std::optional<int32_t> ParseInt(std::string_view t) {
    size_t digitsFrom = !t.empty() && t.front() == '-' ? 1 : 0;
    if (t.size() == digitsFrom) return std::nullopt;
    for (size_t i = digitsFrom; i < t.size(); ++i)
        if (!IsDigit(t[i])) return std::nullopt;
    int32_t value = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), value);
    if (r.ec != std::errc{} || r.ptr != t.data() + t.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseDouble(std::string_view t) {
    return ParseReal<double>(t);
}
std::optional<float> ParseFloat(std::string_view t) {
    return ParseReal<float>(t);
}

bool IsValidKey(std::string_view key) {
    return key.find_first_of(":;|\n") == std::string_view::npos;
}
bool IsValidTextValue(std::string_view value) {
    return value.find_first_of(";|\n") == std::string_view::npos;
}

void ComposeInto(const SaveTables& tables, std::string& out) {
    out += kHeader;
    out += '\n';
    auto entry = [&out](const std::string& key) -> std::string& {
        out += key;
        out += ':';
        return out;
    };
    for (const auto& e : tables.ints) {
        AppendInt(e.value, entry(e.key));
        out += ';';
    }
    out += '|';
    for (const auto& e : tables.doubles) {
        AppendReal(e.value, kDoubleDigits, kDoubleRoundTripDigits, kDoubleThreshold, entry(e.key));
        out += ';';
    }
    out += '|';
    for (const auto& e : tables.floats) {
        AppendReal(e.value, kFloatDigits, kFloatRoundTripDigits, kFloatThreshold, entry(e.key));
        out += ';';
    }
    out += '|';
    for (const auto& e : tables.strings) {
        entry(e.key) += e.value;
        out += ';';
    }
    out += '|';
}

std::string Compose(const SaveTables& tables) {
    std::string out;
    ComposeInto(tables, out);
    return out;
}

ParseResult Parse(std::string_view text, SaveTables& out) {
    out.Clear();
    ParseResult result;
    Problems problems{result};

    size_t firstBreak = text.find('\n');
    std::string_view header = text.substr(0, firstBreak);
    // A file edited on another system ends its lines in CR LF, and an editor may leave a
    // space behind the number; neither makes it another file.
    std::string_view trimmedHeader = TrimEnd(header);
    if (trimmedHeader != kHeader) {
        if (IsOtherVersionHeader(trimmedHeader)) {
            result.outcome = Outcome::OtherVersion;
            result.problems.push_back("the file is save version " +
                                      std::string(trimmedHeader.substr(13)) +
                                      "; this game reads version 2 only");
            return result;
        }
        problems.Add(text.empty() ? "the file is empty" : "the first line is not a save header");
        problems.Finish();
        return result;
    }
    if (trimmedHeader.size() != header.size())
        result.notes.push_back("the first line ends in a carriage return or a space");
    if (firstBreak == std::string_view::npos) {
        problems.Add("the line of values is missing");
        problems.Finish();
        return result;
    }

    std::string_view values = text.substr(firstBreak + 1);
    size_t pos = 0;
    for (size_t section = 0; section < 4; ++section) {
        size_t bar = values.find('|', pos);
        // A section never holds a line break, so one ends the line of values.
        size_t lineEnd = values.find('\n', pos);
        if (lineEnd < bar) bar = std::string_view::npos;
        bool closed = bar != std::string_view::npos;
        std::string_view body = values.substr(pos, closed ? bar - pos : lineEnd - pos);
        ParseSection(section, closed ? body : TrimEnd(body), closed, out, problems);
        if (!closed) {
            problems.Add("the line of values stops in the " + std::string(kSectionNames[section]) +
                         " section; the sections after it are missing");
            pos = values.size();
            break;
        }
        pos = bar + 1;
    }
    // Only line ends may follow the last section; anything else is a part of the save this
    // reader does not understand, so the file is kept as it is before it is written over.
    std::string_view tail = values.substr(pos);
    if (!TrimEnd(tail).empty())
        problems.Add("unexpected " + std::to_string(TrimEnd(tail).size()) +
                     " bytes after the texts section: '" + Shorten(TrimEnd(tail)) + "'");
    problems.Finish();
    return result;
}

}  // namespace km::SaveFormat
