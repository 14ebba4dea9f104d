#pragma once
// Device services the engine itself offers: where persistent data lives and whether the
// application was asked to quit.

#include <filesystem>
#include <string>

namespace km {

class Application {
public:
    // $XDG_DATA_HOME/kettlemark, else ~/.local/share/kettlemark; --data-dir overrides it.
    static std::filesystem::path DefaultPersistentDataPath();
    static const std::filesystem::path& persistentDataPath() { return dataPath_; }
    static void SetPersistentDataPath(std::filesystem::path p) { dataPath_ = std::move(p); }
    // Where the built data (content, art, sounds, fonts) is found.
    static const std::filesystem::path& dataFolder() { return builtData_; }
    static void SetDataFolder(std::filesystem::path p) { builtData_ = std::move(p); }

    static void Quit() { quitRequested_ = true; }
    static bool quitRequested() { return quitRequested_; }
    static void ClearQuit() { quitRequested_ = false; }

private:
    static inline std::filesystem::path dataPath_;
    static inline std::filesystem::path builtData_;
    static inline bool quitRequested_ = false;
};

}  // namespace km
