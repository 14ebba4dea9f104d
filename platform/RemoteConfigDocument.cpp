/*
 * Turns JSON text into a map of typed values and reads them back by key. Parse applies its checks
 * from cheapest to dearest, then ToValue gives each top-level member one of the variant's kinds.
 * The typed getters go through Find and return nullopt both for a missing key and for a value of
 * the wrong kind; Describe tells those two apart in words.
 */
#include "platform/RemoteConfigDocument.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace km {
namespace {

// The four characters are the whitespace JSON allows. Text of length zero counts as blank too.
bool IsBlank(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

RemoteConfigDocument::Value ToValue(const nlohmann::json& j) {
    using J = nlohmann::json::value_t;
    switch (j.type()) {
        case J::boolean: return j.get<bool>();
        case J::number_integer: return j.get<int64_t>();
        // The parser gives non-negative integers this type, so a plain 5 arrives here and is
        // stored as int64_t. Above 9223372036854775807 the value becomes a double, which may round
        // its low digits.
        case J::number_unsigned: {
            uint64_t u = j.get<uint64_t>();
            if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return static_cast<int64_t>(u);
            return static_cast<double>(u);
        }
        case J::number_float: return j.get<double>();
        case J::string: return j.get<std::string>();
        default: return RemoteConfigDocument::Unsupported{j.type_name()};
    }
}

// 2^63: every whole double in [-2^63, 2^63) converts to int64 exactly.
constexpr double kInt64Bound = 9223372036854775808.0;

}  // namespace

RemoteConfigDocument::ParseResult RemoteConfigDocument::Parse(std::string_view text, size_t maxBytes) {
    ParseResult result;
    // Tested before parsing, so oversized text costs no parsing work; text of exactly maxBytes
    // passes.
    if (text.size() > maxBytes) {
        result.error = "the document is larger than " + std::to_string(maxBytes / 1024) + " KiB";
        return result;
    }
    if (IsBlank(text)) {
        result.error = "the document is empty";
        return result;
    }
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        result.error = std::string("the document is not JSON: ") + e.what();
        return result;
    }
    if (!root.is_object()) {
        result.error = std::string("the document is not a JSON object but ") + root.type_name();
        return result;
    }
    RemoteConfigDocument doc;
    for (auto& [key, value] : root.items()) doc.values_.insert_or_assign(key, ToValue(value));
    result.document = std::move(doc);
    return result;
}

const RemoteConfigDocument::Value* RemoteConfigDocument::Find(std::string_view key) const {
    // The map's std::less<> compares a string_view with the keys directly, so no temporary string
    // is built.
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

std::optional<int64_t> RemoteConfigDocument::GetInt64(std::string_view key) const {
    const Value* v = Find(key);
    if (!v) return std::nullopt;
    if (auto* i = std::get_if<int64_t>(v)) return *i;
    // 70.0 is a whole number; 70.5 and 1e20 are not 64-bit integers.
    if (auto* d = std::get_if<double>(v)) {
        // The range test must precede the cast, because casting a double that does not fit is
        // undefined. The upper bound is exclusive: 9223372036854775808 is stored as the double
        // 2^63 and is refused here.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -kInt64Bound && *d < kInt64Bound)
            return static_cast<int64_t>(*d);
    }
    return std::nullopt;
}

std::optional<double> RemoteConfigDocument::GetDouble(std::string_view key) const {
    const Value* v = Find(key);
    if (!v) return std::nullopt;
    if (auto* d = std::get_if<double>(v)) return *d;
    // Whole numbers are accepted as doubles, but beyond 2^53 the result may be rounded.
    if (auto* i = std::get_if<int64_t>(v)) return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<bool> RemoteConfigDocument::GetBool(std::string_view key) const {
    const Value* v = Find(key);
    if (auto* b = v ? std::get_if<bool>(v) : nullptr) return *b;
    return std::nullopt;
}

std::optional<std::string> RemoteConfigDocument::GetString(std::string_view key) const {
    const Value* v = Find(key);
    if (auto* s = v ? std::get_if<std::string>(v) : nullptr) return *s;
    return std::nullopt;
}

std::string RemoteConfigDocument::Describe(std::string_view key) const {
    const Value* v = Find(key);
    if (!v) return "missing";
    struct Describer {
        std::string operator()(const Unsupported& u) const { return u.kind; }
        std::string operator()(bool b) const { return b ? "boolean true" : "boolean false"; }
        std::string operator()(int64_t i) const { return "number " + std::to_string(i); }
        // Dumping through JSON keeps the decimal part, so 70.0 reads "number 70.0" while the
        // integer 70 reads "number 70".
        std::string operator()(double d) const { return "number " + nlohmann::json(d).dump(); }
        std::string operator()(const std::string& s) const {
            constexpr size_t kShown = 40;
            // The limit counts bytes, not characters: 41 bytes become the first 40 plus "...".
            std::string shown = s.size() > kShown ? s.substr(0, kShown) + "..." : s;
            // A cut may split a UTF-8 sequence: replace what no longer decodes.
            return "text " + nlohmann::json(shown).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    };
    return std::visit(Describer{}, *v);
}

}  // namespace km
