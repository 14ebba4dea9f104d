#pragma once
// The save file's format, with no file system and no engine state: the two-line plain text
// (header, then four "key:value;" sections closed by "|"), the byte scrambling, and the
// fixed-culture number texts. The store, the save tool and the fuzz target share it.
//
// Numbers are written in one culture whatever the device's language is (decimal point, no
// group separators, exponent form such as 1.5E+20), so a save survives a change of locale;
// reading also takes a decimal comma, as written by a device set to a comma locale.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/SaveTable.h"

namespace km::SaveFormat {

inline constexpr std::string_view kHeader = "SaveVersion: 2";
// Base of the scrambling masks: byte i is xor-ed with kScrambleBase^i mod 256. Changing it
// makes every existing save unreadable. It hides the file from casual editing; it is not a
// secret (the save tool decodes it openly).
inline constexpr int64_t kScrambleBase = 91;

// p^k mod `mod` by repeated squaring; k = 0 gives 1. Needs 0 <= k and 0 < mod < 2^31.
int64_t PotMod(int64_t p, int64_t k, int64_t mod);
std::vector<uint8_t> Scramble(std::string_view text);
std::string Unscramble(std::span<const uint8_t> bytes);

std::string FormatInt(int32_t value);
// 15 significant digits, or 17 when 15 would not read back as the same double.
std::string FormatDouble(double value);
// 7 significant digits, or 9 when 7 would not read back as the same float.
std::string FormatFloat(float value);
std::optional<int32_t> ParseInt(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);

// What a key or a text value may hold: the format has no escaping.
bool IsValidKey(std::string_view key);
bool IsValidTextValue(std::string_view value);

std::string Compose(const SaveTables& tables);
// Appends to `out`, so a caller can reuse one buffer.
void ComposeInto(const SaveTables& tables, std::string& out);

enum class Outcome {
    Clean,         // every byte was understood
    OtherVersion,  // a well-formed header naming another version: nothing loaded
    Damaged,       // anything else: what parsed is in the tables, the rest is in `problems`
};

struct ParseResult {
    Outcome outcome = Outcome::Clean;
    std::vector<std::string> problems;  // why the file is not clean (at most a screenful)
    std::vector<std::string> notes;     // what was accepted though it is not how the game writes
};

// Fills `out` (cleared first) with every entry that parses. A damaged header loads nothing:
// without it nothing says the rest is a save at all. Line ends in CR LF and spaces after the
// header are accepted; any text after the fourth "|" other than line ends is damage.
ParseResult Parse(std::string_view text, SaveTables& out);

}  // namespace km::SaveFormat
