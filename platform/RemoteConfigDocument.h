#pragma once
// One remote-configuration document: a JSON object from key to value (numbers, booleans,
// texts), parsed and checked once, then read by key with typed readings that fail instead of
// converting. Parsing is a pure function, so a worker thread may do it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace km {

class RemoteConfigDocument {
public:
    static constexpr size_t kDefaultMaxBytes = 64 * 1024;

    // A value of a kind the game never reads (null, array, object); kept so that a reading
    // can say the key was there with the wrong kind.
    struct Unsupported {
        std::string kind;
    };
    using Value = std::variant<Unsupported, bool, int64_t, double, std::string>;

    struct ParseResult;
    // Refuses empty text, text over maxBytes, text that is not JSON and JSON that is not an
    // object, each with a one-line reason.
    static ParseResult Parse(std::string_view text, size_t maxBytes = kDefaultMaxBytes);

    size_t size() const { return values_.size(); }
    bool Has(std::string_view key) const { return Find(key) != nullptr; }
    std::optional<int64_t> GetInt64(std::string_view key) const;
    std::optional<double> GetDouble(std::string_view key) const;
    std::optional<bool> GetBool(std::string_view key) const;
    std::optional<std::string> GetString(std::string_view key) const;
    std::string Describe(std::string_view key) const;

private:
    const Value* Find(std::string_view key) const;
    std::map<std::string, Value, std::less<>> values_;
};

struct RemoteConfigDocument::ParseResult {
    std::optional<RemoteConfigDocument> document;
    std::string error;  // why there is no document
};

}  // namespace km
