#pragma once
// Device services the engine itself offers: where persistent data lives and whether the
// application was asked to quit.

#include <atomic>
#include <filesystem>
#include <string>

namespace km {

class Application {
public:
    // $XDG_DATA_HOME/kettlemark (when absolute), else HOME's .local/share/kettlemark, with
    // the home folder taken from the user database when HOME is unset; --data-dir overrides
    // it. Empty when no home folder can be found: a shared folder such as /tmp is never used,
    // since another user could prepare it.
    static std::filesystem::path DefaultPersistentDataPath();
    static const std::filesystem::path& persistentDataPath() { return dataPath_; }
    static void SetPersistentDataPath(std::filesystem::path p) { dataPath_ = std::move(p); }
    // Where the built data (content, art, sounds, fonts) is found.
    static const std::filesystem::path& dataFolder() { return builtData_; }
    static void SetDataFolder(std::filesystem::path p) { builtData_ = std::move(p); }

    // Safe to call from a signal handler.
    static void Quit() { quitRequested_.store(true, std::memory_order_relaxed); }
    static bool quitRequested() { return quitRequested_.load(std::memory_order_relaxed); }
    static void ClearQuit() { quitRequested_.store(false, std::memory_order_relaxed); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the quit flag");
    static inline std::filesystem::path dataPath_;
    static inline std::filesystem::path builtData_;
    static inline std::atomic<bool> quitRequested_ = false;
};

}  // namespace km
