#include "platform/XdgLinkService.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Log.h"

extern char** environ;

namespace km {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool& DesktopLinks() {
    static bool open = true;
    return open;
}

class XdgLinkService final : public ILinkService {
public:
    explicit XdgLinkService(std::string opener) : opener_(std::move(opener)) {}

    bool Open(std::string_view url) override {
        if (!IsOpenableWebLink(url)) {
            Log::Warning("links: refused to open '" + LinkForLog(url) +
                         "' (only http and https links open)");
            return false;
        }
        if (!DesktopLinks()) {
            Log::Info("links: not opened, this run opens none: " + LinkForLog(url));
            return false;
        }
        std::string link(url);
        // argv, not a command line: the link reaches the opener as one argument, whatever
        // it holds, and no shell reads it.
        std::vector<char*> argv = {opener_.data(), link.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        pid_t pid = 0;
        const int rc =
            ::posix_spawnp(&pid, opener_.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            Log::Warning("links: cannot start " + opener_ + ": " + std::strerror(rc));
            return false;
        }
        Log::Info("links: opening " + LinkForLog(url));
        // The opener may run as long as the browser it starts; collect it when it ends so it
        // does not linger as a zombie.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return true;
    }

private:
    std::string opener_;
};

}  // namespace

bool IsOpenableWebLink(std::string_view url) {
    size_t rest = 0;
    if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#')
        return false;  // no host
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        // Spaces, control characters and DEL are refused anywhere in the link, while bytes from
        // 0x80 up pass. Without the unsigned cast those could be negative and fail the first test.
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

std::string LinkForLog(std::string_view url) {
    // The limit counts input bytes, not output: 200 bytes pass whole, 201 get the dots, and 200
    // control characters grow to 800 characters.
    constexpr size_t kMax = 200;
    std::string out;
    for (size_t i = 0; i < url.size() && i < kMax; ++i) {
        const auto u = static_cast<unsigned char>(url[i]);
        if (u < 0x20 || u == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        } else {
            out += url[i];
        }
    }
    if (url.size() > kMax) out += "...";
    return out;
}

void SetDesktopLinks(bool open) {
    DesktopLinks() = open;
}

std::unique_ptr<ILinkService> CreateXdgLinkService(std::string opener) {
    return std::make_unique<XdgLinkService>(std::move(opener));
}

}  // namespace km
