/*
 * Works out the default folder for persistent data from the environment, with the user database as
 * fallback for the home folder.
 */
#include "engine/Application.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace km {
namespace {

// HOME when set, else the home folder the user database names for this user.
std::filesystem::path HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no fixed limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || !*found->pw_dir)
        return {};
    // The entry's strings live in `buffer`, so the path is built as a copy before the buffer goes
    // away.
    return found->pw_dir;
}

}  // namespace

std::filesystem::path Application::DefaultPersistentDataPath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / "kettlemark";
    std::filesystem::path home = HomeFolder();
    // A relative HOME ends here too; the user database is not tried for it.
    if (!home.is_absolute()) return {};
    return home / ".local" / "share" / "kettlemark";
}

}  // namespace km
