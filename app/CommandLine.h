#pragma once
// The command line of the kettlemark binary. Parsing never exits: it returns either options
// or a message for the usage text, so main() decides (exit code 2) and tests can check it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/RunWindow.h"
#include "platform/SponsorVideoAds.h"

namespace km {

struct CommandLine {
    bool headless = false;
    std::string dataDir;  // empty: the default data folder
    std::optional<uint32_t> seed;
    std::optional<double> runSeconds;
    // The scripted player plays this much game time, then the game quits normally.
    std::optional<double> autoplaySeconds;
    double videoShare = 0.5;   // of the reward windows on which the scripted player takes the video
    std::string progressFile;  // the scripted player's progress, a JSON line a minute; empty: none
    std::string scene;         // a sandbox scene; empty: the game
    std::string screenshot;    // PNG path; empty: none
    double screenshotAt = 0;
    // The window's (or the screenshot's) size in pixels; 0 keeps the default.
    int width = 0, height = 0;
    std::string statsFile;  // frame statistics written here at exit; empty: none
    bool vsync = true;
    // How the built-in sponsor videos behave (--ads ok|none|fail); empty: as configured.
    std::optional<AdsMode> ads;
    // The reminder this launch came from (the desktop notifier's action); empty: none.
    std::string fromNotification;
    bool help = false;
    // Taps of a screenshot run (--tap X,Y@SECONDS), in time order.
    std::vector<ScriptedTap> taps;
};

struct ParseResult {
    std::optional<CommandLine> options;
    std::string error;  // set when options is empty
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace km
