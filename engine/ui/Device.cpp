/*
 * Answers screen queries and hands links to the system opener. OpenUrl checks the address, then
 * passes an argument vector either to the launcher set by SetLauncher or, when there is none, to
 * Spawn.
 */
#include "engine/ui/Device.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"

namespace km {
namespace {
Device::Launcher& CurrentLauncher() {
    static Device::Launcher l;
    return l;
}
// Only `s` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}
}  // namespace

int Device::screenWidth() { return Screen::width(); }
int Device::screenHeight() { return Screen::height(); }
float Device::aspectRatio() {
    return Screen::height() > 0 ? static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()) : 1;
}

bool Device::IsOpenableUrl(std::string_view url) {
    std::string_view rest;
    if (StartsWithNoCase(url, "https://")) rest = url.substr(8);
    else if (StartsWithNoCase(url, "http://")) rest = url.substr(7);
    else return false;
    if (rest.empty() || rest.front() == '/' || url.size() > 2048) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

bool Device::OpenUrl(std::string_view url) {
    if (!IsOpenableUrl(url)) {
        // The refused text is cut to 200 bytes and its control characters replaced, so it cannot
        // break up the log line.
        std::string shown(url.substr(0, 200));
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        Log::Warning("refusing to open link '" + shown + "': only http and https links are opened");
        return false;
    }
    std::vector<std::string> argv{"xdg-open", std::string(url)};
    bool ok = CurrentLauncher() ? CurrentLauncher()(argv) : Spawn(argv);
    if (!ok) Log::Warning("could not start xdg-open for a link");
    return ok;
}

void Device::SetLauncher(Launcher launcher) { CurrentLauncher() = std::move(launcher); }

bool Device::Spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    // The pointers refer into argv's strings, which must stay unchanged until exec; the closing
    // null is what execvp uses to find the end.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Fork twice so the opener is adopted by init and never lingers as our zombie.
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0) {
            execvp(args[0], args.data());
            // _exit skips the exit handlers and stream buffers copied from the game, which must
            // not run or be flushed a second time in a child.
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // The child exits right after its own fork, so this wait is short; a signal that interrupts it
    // only restarts it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Device::Quit() { Application::Quit(); }

}  // namespace km
