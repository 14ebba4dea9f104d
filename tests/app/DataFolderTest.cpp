/*
 * Checks the default data folder for set, relative, empty and unset values of XDG_DATA_HOME and
 * HOME. Each row of the table is put into the real process environment, the path is asked for, and
 * the old values come back before the next row starts.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/Application.h"

namespace km {
namespace {

namespace fs = std::filesystem;

// Sets or unsets one environment variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // Copied into a string, since the setenv below may invalidate the pointer getenv gave. A
        // variable that was unset leaves old_ empty, which tells the destructor to unset it again.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// An empty path when the user has no entry or the entry names no folder.
fs::path UserDatabaseHome() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir ? fs::path(pw->pw_dir) : fs::path();
}

TEST(DefaultDataFolder, ComesFromTheEnvironmentOrTheUserDatabaseNeverFromASharedFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        fs::path expected;
    };
    const fs::path share = fs::path(".local") / "share" / "kettlemark";
    const Case cases[] = {
        {"/srv/data", "/home/ann", "/srv/data/kettlemark"},
        {"relative/data", "/home/ann", "/home/ann" / share},  // not absolute: ignored
        {nullptr, "/home/ann", "/home/ann" / share},
        {"", "", UserDatabaseHome() / share},
        {nullptr, nullptr, UserDatabaseHome() / share},
    };
    for (const Case& c : cases) {
        EnvVar xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
        fs::path got = Application::DefaultPersistentDataPath();
        EXPECT_EQ(got, c.expected) << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)")
                                   << " HOME=" << (c.home ? c.home : "(unset)");
        // rfind from position 0 can match only at the start, so 0 would mean the path begins with
        // the temporary folder.
        EXPECT_NE(got.string().rfind(fs::temp_directory_path().string(), 0), 0u) << got;
    }
}

}  // namespace
}  // namespace km
