#pragma once
// The command line of the kettlemark binary. Parsing never exits: it returns either options
// or a message for the usage text, so main() decides (exit code 2) and tests can check it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace km {

struct CommandLine {
    bool headless = false;
    std::string dataDir;        // empty: the default data folder
    std::optional<uint32_t> seed;
    std::optional<double> runSeconds;
    std::string scene;          // a sandbox scene; empty: the game
    std::string screenshot;     // PNG path; empty: none
    double screenshotAt = 0;
    bool help = false;
};

struct ParseResult {
    std::optional<CommandLine> options;
    std::string error;  // set when options is empty
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace km
