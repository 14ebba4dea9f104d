#include "app/CommandLine.h"

#include <charconv>
#include <cmath>

namespace km {
namespace {
bool ParseSeconds(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end && std::isfinite(out) && out >= 0;
}
bool ParseSeed(const std::string& text, uint32_t& out) {
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end;
}
}  // namespace

std::string UsageText() {
    return "usage: kettlemark [options]\n"
           "  --headless              run without a window\n"
           "  --data-dir DIR          keep the save in DIR instead of the default data folder\n"
           "  --seed N                seed the random generator (0 to 4294967295)\n"
           "  --run SECONDS           run that much game time with no input, then quit normally\n"
           "  --scene NAME            open a sandbox scene instead of the game\n"
           "  --screenshot FILE       render a frame offscreen to a PNG file and quit\n"
           "  --at SECONDS            game time at which the screenshot is taken (default 0)\n"
           "  --help                  show this text\n";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    auto fail = [](std::string message) { return ParseResult{std::nullopt, std::move(message)}; };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            cl.headless = true;
        } else if (a == "--help" || a == "-h") {
            cl.help = true;
        } else if (a == "--data-dir") {
            if (!value(v) || v.empty()) return fail("--data-dir needs a folder");
            cl.dataDir = v;
        } else if (a == "--seed") {
            uint32_t s;
            if (!value(v) || !ParseSeed(v, s)) return fail("--seed needs a whole number from 0 to 4294967295");
            cl.seed = s;
        } else if (a == "--run" || a == "--at") {
            double s;
            if (!value(v) || !ParseSeconds(v, s)) return fail(a + " needs a number of seconds (0 or more)");
            if (a == "--run") cl.runSeconds = s;
            else cl.screenshotAt = s;
        } else if (a == "--scene") {
            if (!value(v) || v.empty()) return fail("--scene needs a name");
            cl.scene = v;
        } else if (a == "--screenshot") {
            if (!value(v) || v.empty()) return fail("--screenshot needs a file name");
            cl.screenshot = v;
        } else {
            return fail("unknown option '" + a + "'");
        }
    }
    return {cl, {}};
}

}  // namespace km
