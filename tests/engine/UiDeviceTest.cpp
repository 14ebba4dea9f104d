// Device services: links go to xdg-open as an argument vector, only for http and https.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/Input.h"
#include "engine/ui/Device.h"
#include "support/TempDir.h"

namespace km {
namespace {

struct LinkCase {
    const char* name;
    const char* url;
    bool opened;
};
// googletest finds this overload by argument-dependent lookup and prints the case's name in place
// of the raw bytes of the struct.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }


class DeviceLinks : public ::testing::TestWithParam<LinkCase> {
protected:
    // Puts a recorder in place of the real launcher. It reports success without starting anything,
    // so the result of OpenUrl in these cases depends on the link alone.
    DeviceLinks() {
        Device::SetLauncher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        });
    }
    // The recorder captures this fixture, so it has to be removed before the fixture is gone.
    ~DeviceLinks() override { Device::SetLauncher(nullptr); }
    std::vector<std::vector<std::string>> launched;
    test::LogCapture log;
};

TEST_P(DeviceLinks, OnlyWebLinksReachTheOpener) {
    const LinkCase& c = GetParam();
    EXPECT_EQ(Device::OpenUrl(c.url), c.opened) << c.url;
    if (c.opened) {
        ASSERT_EQ(launched.size(), 1u);
        // Compares the full argument vector: the program name, then the link unchanged, with its
        // quotes, semicolon and dollar sign still in one piece.
        EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", c.url})) << "the link is one argument";
    } else {
        EXPECT_TRUE(launched.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, DeviceLinks,
    ::testing::Values(LinkCase{"Https", "https://example.org/kettlemark?ref=rate", true},
                      LinkCase{"HttpUpperCase", "HTTP://example.org", true},
                      LinkCase{"QuotesAndSemicolonsStayInside", "https://example.org/a;b'c\"$(d)", true},
                      LinkCase{"File", "file:///etc/passwd", false},
                      LinkCase{"Javascript", "javascript:alert(1)", false},
                      LinkCase{"OptionLookalike", "--help", false},
                      LinkCase{"NoHost", "https://", false},
                      LinkCase{"Space", "https://example.org/a b", false},
                      LinkCase{"NewLine", "https://example.org/\nrm", false},
                      LinkCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets no launcher, so this goes through the real process start that the cases above replace.
TEST(DeviceSpawn, RunsTheProgramWithExactlyTheseArguments) {
    // A stand-in xdg-open on PATH that writes what it was given, one argument per line.
    test::TempDir dir;
    std::filesystem::path script = dir / "xdg-open";
    test::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.args\"; done\n");
    // The script needs its execute bit to be found and run through PATH.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Copied into a string first, because setenv may invalidate the pointer getenv returned.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.path().string() + ":" + oldPath).c_str(), 1);
    bool ok = Device::OpenUrl("https://example.org/x?a=1&b=$(reboot)");
    // Restored before the ASSERT, so a failure does not leave the changed PATH to later tests.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(ok);
    std::filesystem::path args = dir / "xdg-open.args";
    // The script runs as a separate process and may still be working when OpenUrl returns, so this
    // polls for its output for up to 200 x 10 ms = 2 s.
    for (int i = 0; i < 200 && !std::filesystem::exists(args); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The shell creates the file when it opens the redirection, a moment before printf writes to
    // it, hence a short extra wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(test::ReadFile(args), "https://example.org/x?a=1&b=$(reboot)\n") << "one argument, never a shell line";
}

TEST(DeviceScreen, AspectRatioOfTheScreen) {
    Screen::SetSize(1080, 1920);
    // Width over height: 1080 / 1920 = 0.5625.
    EXPECT_FLOAT_EQ(Device::aspectRatio(), 0.5625f);
    EXPECT_EQ(Device::screenWidth(), 1080);
}

}  // namespace
}  // namespace km
