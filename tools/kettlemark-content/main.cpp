// kettlemark-content: checks the content of a built data folder once, as a start without a
// cache does, and writes the cache the game then starts from (see engine/Content.h).
//
//   kettlemark-content DATA_FOLDER
//
// Exit codes: 0 the cache is written; 1 the content has faults (each printed, and no cache is
// left, so the game checks everything at start and says the same) or the cache cannot be
// written; 2 wrong command line.

#include <cstdio>
#include <string>
#include <vector>

#include "core/GameBoot.h"
#include "engine/Log.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kettlemark-content DATA_FOLDER\n", stderr);
        return 2;
    }
    // The line saying that there is no cache yet is the normal case here.
    km::Log::SetMinimumLevel(km::LogLevel::Warning);
    std::vector<std::string> errors;
    if (km::BuildContentCache(argv[1], errors)) return 0;
    for (const auto& e : errors) std::fprintf(stderr, "kettlemark-content: %s\n", e.c_str());
    std::fprintf(stderr, "kettlemark-content: no content cache written\n");
    return 1;
}
