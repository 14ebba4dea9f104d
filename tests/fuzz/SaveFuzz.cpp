// libFuzzer target for the save reader: any bytes, read both as a scrambled save file and as
// its plain text, must parse without a crash, and whatever the reader kept (from a clean
// file or salvaged from a damaged one) must write back as a file that reads cleanly into the
// same tables.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "core/SaveFormat.h"
#include "engine/Clock.h"

namespace {

void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "save fuzz: %s\n--- text ---\n%s\n", what, text.c_str());
    std::abort();
}

void Check(const std::string& text) {
    km::SaveTables tables;
    km::SaveFormat::ParseResult result = km::SaveFormat::Parse(text, tables);
    if (result.outcome == km::SaveFormat::Outcome::Clean && !result.problems.empty())
        Fail("a clean result lists problems", text);

    const std::string composed = km::SaveFormat::Compose(tables);
    km::SaveTables again;
    if (km::SaveFormat::Parse(composed, again).outcome != km::SaveFormat::Outcome::Clean)
        Fail("what was read does not write back as a clean file", composed);
    if (km::SaveFormat::Compose(again) != composed)
        Fail("a write and a read changed the tables", composed);

    std::vector<uint8_t> scrambled = km::SaveFormat::Scramble(composed);
    if (km::SaveFormat::Unscramble(scrambled) != composed)
        Fail("unscramble does not undo scramble", composed);

    // Date-times are read from texts on demand; any text must be safe to try.
    for (const auto& e : tables.strings) (void)km::DateTime::ParseInvariantText(e.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check(km::SaveFormat::Unscramble(std::span<const uint8_t>(data, size)));
    Check(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
