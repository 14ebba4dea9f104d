/*
 * Checks the parser and the typed readings of a configuration document without any network. Parse
 * yields either a document or an error text, and the refusal cases look for the reason in that
 * text. One shared sample covers the kinds of JSON value and the number limits, and a table states
 * what each reading must return for each key. An empty optional means that the key is absent or
 * holds another kind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/RemoteConfigDocument.h"

namespace km {
namespace {

const char* kDoc = R"({
  "int": 70, "whole": 70.0, "half": 70.5, "negative": -3,
  "big": 99999999999999999999, "maxUnsigned": 18446744073709551615, "intMin": -9223372036854775808,
  "float": 1.5, "true": true, "text": "https://example.invalid/x", "numericText": "70",
  "null": null, "list": [1], "object": {"a": 1}
})";

RemoteConfigDocument Doc() {
    auto parsed = RemoteConfigDocument::Parse(kDoc);
    // EXPECT is used because ASSERT cannot return from a function with a result. On a parse
    // failure the test is marked failed and goes on with an empty document instead of reading an
    // empty optional.
    EXPECT_TRUE(parsed.document) << parsed.error;
    return parsed.document ? *parsed.document : RemoteConfigDocument{};
}

// Each reading accepts exactly its own kind; nothing is converted from another kind.
TEST(RemoteConfigDocument, TypedReadingsAcceptOnlyTheirKind) {
    RemoteConfigDocument d = Doc();
    struct Case {
        const char* key;
        std::optional<int64_t> asInt;
        std::optional<double> asDouble;
        std::optional<bool> asBool;
        std::optional<std::string> asText;
    };
    // A number reads as an integer only if it is whole and fits int64_t: 70.0 gives 70, while 70.5
    // and 18446744073709551615 give nothing. Numbers too large for that still read as doubles,
    // rounded to the nearest one, so 99999999999999999999 becomes 1e20. The text "70" stays text
    // and true is not 1.
    const Case cases[] = {
        {"int", 70, 70.0, {}, {}},
        {"whole", 70, 70.0, {}, {}},
        {"half", {}, 70.5, {}, {}},
        {"negative", -3, -3.0, {}, {}},
        {"big", {}, 1e20, {}, {}},
        {"maxUnsigned", {}, 18446744073709551615.0, {}, {}},
        {"intMin", INT64_MIN, -9223372036854775808.0, {}, {}},
        {"float", {}, 1.5, {}, {}},
        {"true", {}, {}, true, {}},
        {"text", {}, {}, {}, "https://example.invalid/x"},
        {"numericText", {}, {}, {}, "70"},
        {"null", {}, {}, {}, {}},
        {"list", {}, {}, {}, {}},
        {"object", {}, {}, {}, {}},
        {"absent", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d.GetInt64(c.key), c.asInt);
        EXPECT_EQ(d.GetDouble(c.key), c.asDouble);
        EXPECT_EQ(d.GetBool(c.key), c.asBool);
        EXPECT_EQ(d.GetString(c.key), c.asText);
        // Has tells presence from kind: the null key exists although every typed reading of it is
        // empty.
        EXPECT_EQ(d.Has(c.key), std::string(c.key) != "absent");
    }
    EXPECT_EQ(d.Describe("numericText"), "text \"70\"");
    EXPECT_EQ(d.Describe("list"), "array");
    EXPECT_EQ(d.Describe("absent"), "missing");
}

TEST(RemoteConfigDocument, RefusesWhatIsNotAJsonObjectWithAReason) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    // The capped text is 65,536 letters plus 9 characters of wrapping, just past the limit. The
    // nested arrays take 60,000 bytes, so they pass the size check and have to be refused for
    // their kind.
    const Case cases[] = {
        {"empty", "", "empty"},
        {"blank", " \n\t ", "empty"},
        {"html", "<html>oops</html>", "not JSON"},
        {"truncated", R"({"a": 1)", "not JSON"},
        {"number overflow", R"({"a": 1e400})", "not JSON"},
        {"invalid UTF-8", "{\"a\": \"\xff\xfe\"}", "not JSON"},
        {"array", "[1, 2]", "not a JSON object"},
        {"bare text", "\"hello\"", "not a JSON object"},
        {"over the cap", "{\"a\": \"" + std::string(64 * 1024, 'x') + "\"}", "larger than 64 KiB"},
        // Deep nesting inside the cap must not exhaust the stack.
        {"deep nesting", std::string(30000, '[') + std::string(30000, ']'), "not a JSON object"},
    };
    for (const Case& c : cases) {
        auto parsed = RemoteConfigDocument::Parse(c.text);
        EXPECT_FALSE(parsed.document) << c.name;
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << c.name << ": " << parsed.error;
    }
}

TEST(RemoteConfigDocument, EmptyObjectIsAValidDocumentWithoutValues) {
    auto parsed = RemoteConfigDocument::Parse("{}");
    ASSERT_TRUE(parsed.document);
    EXPECT_EQ(parsed.document->size(), 0u);
}

}  // namespace
}  // namespace km
