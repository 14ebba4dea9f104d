#pragma once
// Device services the game asks for: the screen's shape, opening a link in the system
// browser, and quitting.
//
// Links are opened by running `xdg-open URL` directly (an argument vector, never a shell),
// and only for http and https addresses without spaces or control characters, so a link from
// remote configuration cannot run a command or open a local file.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace km {

class Device {
public:
    static int screenWidth();
    static int screenHeight();
    // Width over height of the screen in pixels.
    static float aspectRatio();

    // Whether `url` is an http or https address that may be handed to the browser.
    static bool IsOpenableUrl(std::string_view url);
    // Opens the link; false (logged) when it is refused or the opener cannot be started.
    static bool OpenUrl(std::string_view url);
    // Replaces the program start used for links (tests). The launcher gets the argument
    // vector, program first, and returns whether it started; null restores the real one.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
    static void SetLauncher(Launcher launcher);
    // Starts a program detached from the game (fork and exec, reaped at once); false when
    // fork fails. Exec failures happen in the child and are not reported.
    static bool Spawn(const std::vector<std::string>& argv);

    static void Quit();
};

}  // namespace km
