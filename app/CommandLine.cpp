/*
 * Turns the program's arguments into a CommandLine or, at the first mistake, into one error
 * message. The small parsers at the top accept a value only when its whole text is used up.
 * ParseCommandLine walks the arguments once, pulling in an option's value as it meets the option,
 * and checks how options combine after the loop. Nothing is printed and no file is opened here;
 * that is left to the caller.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace km {
namespace {
bool ParseSeconds(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, out);
    // from_chars stops at the first character it cannot use, so 1.5s leaves r.ptr short of the end
    // and is refused. It also reads inf and nan, which isfinite keeps out.
    return r.ec == std::errc{} && r.ptr == end && std::isfinite(out) && out >= 0;
}
bool ParseSeed(const std::string& text, uint32_t& out) {
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, out);
    // -1 fails because from_chars takes no minus sign for an unsigned type, and 4294967296 because
    // it does not fit in 32 bits.
    return r.ec == std::errc{} && r.ptr == end;
}
// "540x960": both sides whole numbers from 64 to 8192.
bool ParseSize(const std::string& text, int& w, int& h) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const char* mid = text.data() + x;
    const char* end = text.data() + text.size();
    auto a = std::from_chars(text.data(), mid, w);
    auto b = std::from_chars(mid + 1, end, h);
    // For 540x960, mid points at the x: w must end exactly there and h at the end of the text, so
    // 540x960x2 and x960 both fail. The sides are compared only after both parses succeeded.
    return a.ec == std::errc{} && a.ptr == mid && b.ec == std::errc{} && b.ptr == end && w >= 64 &&
           h >= 64 && w <= 8192 && h <= 8192;
}
}  // namespace

// Adjacent literals join into one string. The ranges and defaults in it are written by hand, so a
// change to the options or their limits needs the same change here.
std::string UsageText() {
    return "usage: kettlemark [options]\n"
           "  --headless              run without a window\n"
           "  --data-dir DIR          keep the save in DIR instead of the default data folder\n"
           "  --seed N                seed the random generator (0 to 4294967295)\n"
           "  --run SECONDS           run that much game time with no input, then quit normally\n"
           "  --autoplay SECONDS      a scripted player plays that much game time, then quits\n"
           "                          normally and prints a summary (headless or windowed)\n"
           "  --video-share SHARE     of the reward windows on which it takes the video, 0 to 1\n"
           "                          (default 0.5)\n"
           "  --progress FILE         its progress as one JSON line per minute of game time\n"
           "  --scene NAME            open a sandbox scene instead of the game\n"
           "  --screenshot FILE       render a frame offscreen to a PNG file and quit\n"
           "  --at SECONDS            game time at which the screenshot is taken (default 0)\n"
           "  --size WxH              window or screenshot size in pixels (default 540x960 "
           "window,\n"
           "                          1080x1920 screenshot)\n"
           "  --stats FILE            write a JSON summary of frame times and start-up at exit\n"
           "  --no-vsync              do not wait for the display between frames (for measuring)\n"
           "  --ads ok|none|fail      sponsor videos play, are never available, or fail to show\n"
           "  --from-notification ID  this launch comes from the game's reminder ID\n"
           "  --tap X,Y@SECONDS       in a screenshot run, a tap at screen pixels X,Y at that "
           "time\n"
           "  --help                  show this text\n";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    auto fail = [](std::string message) { return ParseResult{std::nullopt, std::move(message)}; };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on, so the loop does not read the value as an option. The next argument is taken
        // whatever it looks like: after --scene, --headless would be the scene's name.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            cl.headless = true;
        } else if (a == "--help" || a == "-h") {
            // Parsing goes on, so a bad option after --help still ends in an error.
            cl.help = true;
        } else if (a == "--data-dir") {
            if (!value(v) || v.empty()) return fail("--data-dir needs a folder");
            cl.dataDir = v;
        } else if (a == "--seed") {
            uint32_t s;
            if (!value(v) || !ParseSeed(v, s))
                return fail("--seed needs a whole number from 0 to 4294967295");
            cl.seed = s;
        } else if (a == "--autoplay") {
            double s;
            if (!value(v) || !ParseSeconds(v, s))
                return fail("--autoplay needs a number of seconds (0 or more)");
            cl.autoplaySeconds = s;
        } else if (a == "--video-share") {
            double s;
            // ParseSeconds already refuses negative and non-finite numbers, so just the upper
            // bound is left to test.
            if (!value(v) || !ParseSeconds(v, s) || s > 1)
                return fail("--video-share needs a share from 0 to 1");
            cl.videoShare = s;
        } else if (a == "--progress") {
            if (!value(v) || v.empty()) return fail("--progress needs a file name");
            cl.progressFile = v;
        } else if (a == "--run" || a == "--at") {
            double s;
            // value() moves i, but a still refers to the option itself, so the message and the
            // test below see --run or --at.
            if (!value(v) || !ParseSeconds(v, s))
                return fail(a + " needs a number of seconds (0 or more)");
            if (a == "--run")
                cl.runSeconds = s;
            else
                cl.screenshotAt = s;
        } else if (a == "--scene") {
            if (!value(v) || v.empty()) return fail("--scene needs a name");
            cl.scene = v;
        } else if (a == "--screenshot") {
            if (!value(v) || v.empty()) return fail("--screenshot needs a file name");
            cl.screenshot = v;
        } else if (a == "--size") {
            if (!value(v) || !ParseSize(v, cl.width, cl.height))
                return fail("--size needs WIDTHxHEIGHT in pixels, each from 64 to 8192 (540x960)");
        } else if (a == "--stats") {
            if (!value(v) || v.empty()) return fail("--stats needs a file name");
            cl.statsFile = v;
        } else if (a == "--ads") {
            if (!value(v)) v.clear();
            if (v == "ok")
                cl.ads = AdsMode::Ok;
            else if (v == "none")
                cl.ads = AdsMode::None;
            else if (v == "fail")
                cl.ads = AdsMode::Fail;
            else
                return fail("--ads needs ok, none or fail");
        } else if (a == "--from-notification") {
            if (!value(v) || v.empty()) return fail("--from-notification needs a reminder id");
            cl.fromNotification = v;
        } else if (a == "--tap") {
            ScriptedTap tap;
            char end = 0;
            if (!value(v) ||
                std::sscanf(v.c_str(), "%f,%f@%lf%c", &tap.x, &tap.y, &tap.at, &end) != 3 ||
                !(tap.at >= 0))
                return fail("--tap needs X,Y@SECONDS (screen pixels, seconds of the run)");
            // RunScreenshot looks just at the next tap in the list, so one out of order would come
            // late. Equal times are allowed.
            if (!cl.taps.empty() && tap.at < cl.taps.back().at)
                return fail("--tap: give the taps in time order");
            cl.taps.push_back(tap);
        } else if (a == "--no-vsync") {
            cl.vsync = false;
        } else {
            return fail("unknown option '" + a + "'");
        }
    }
    // Checked after the loop, so the order of the options does not matter. autoplaySeconds is
    // tested for presence, not value: --autoplay 0 counts as given.
    if ((cl.videoShare != 0.5 || !cl.progressFile.empty()) && !cl.autoplaySeconds)
        return fail("--video-share and --progress go with --autoplay");
    if (cl.autoplaySeconds && cl.runSeconds) return fail("--autoplay and --run exclude each other");
    return {cl, {}};
}

}  // namespace km
