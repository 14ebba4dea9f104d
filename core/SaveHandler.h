#pragma once
// The single key/value store of the game: four typed tables (ints, doubles, floats, texts; a
// date-time is kept as text) written as a whole to one scrambled file in the data folder,
// with a periodic backup copy. Callers set and read values by key; each write says whether it
// must reach the disk at once (quick save) or may wait for the throttled write.
//
// All state is static and process-wide; one SaveHandler component drives its timing (load at
// creation, throttled writes every frame, backup task, final write when destroyed).
//
// Writes leave the frame thread: the frame composes the text and a writer thread (SaveWriter)
// replaces the file, so the frame never waits for the disk. Going to the background and
// quitting wait for the write in flight, for a bounded time.
//
// No save is lost to a bad disk or a bad file: a file is only ever replaced whole (temporary
// file, flush, rename), a failed write is tried again at the next throttle tick, a damaged
// main file gives way to the backup, and a file that does not read cleanly is kept beside the
// save under a new name before anything can replace it (once per distinct content). Links,
// pipes, devices and folders under the save's names are moved aside unread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class ISaveFileSystem;

class SaveHandler : public Component {
public:
    KM_COMPONENT(SaveHandler)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Store;

    // ---- values ----
    static void SetInt(std::string_view name, int32_t value, bool quicksave);
    static void SetDouble(std::string_view name, double value, bool quicksave);
    static void SetFloat(std::string_view name, float value, bool quicksave);
    static void SetString(std::string_view name, std::string_view value, bool quicksave);
    static void SetDateTime(std::string_view name, DateTime value, bool quicksave);

    static int32_t GetSavedInt(std::string_view name, int32_t unsavedValue);
    static double GetSavedDouble(std::string_view name, double unsavedValue);
    static float GetSavedFloat(std::string_view name, float unsavedValue);
    static std::string GetSavedString(std::string_view name, std::string_view unsavedValue);
    static DateTime GetSavedDatetime(std::string_view name, DateTime unsavedValue);

    static bool IntKeyExists(std::string_view key);
    static bool DoubleKeyExists(std::string_view key);
    static bool FloatKeyExists(std::string_view key);
    static bool StringKeyExists(std::string_view key);

    // ---- file ----
    static void Changed(bool quicksave);
    // Composes the file and hands it to the writer thread (with no store component running,
    // writes it on this thread).
    static void SaveState();
    static void LoadState();
    static void EraseSave();

    static std::vector<uint8_t> Cipher(std::string_view text);
    static std::string Decipher(const std::vector<uint8_t>& bytes);
    static int64_t PotMod(int64_t p, int64_t k, int64_t mod);

    static const std::string& mainSavePath();
    static const std::string& bakSavePath();

    // ---- state, for the game's tools and tests ----
    static SaveHandler* Instance();  // the first live store component, or nullptr
    static bool stateChanged();
    // Real time since start-up of the last write handed over (or attempted); -1 while a
    // quick save waits for the next frame.
    static float changedTime();
    static float lastBakFileTime();
    // Sets both paths (and creates the folder). A store component does this at creation from
    // Application::persistentDataPath().
    static void SetDataFolder(const std::filesystem::path& folder);
    // A read-only store loads as usual but writes, moves and removes nothing: a screenshot
    // run looks at the player's save without playing on it.
    static void SetReadOnly(bool readOnly);
    static bool readOnly();
    // Whether the last attempt to write the main file failed, and why (empty when it did
    // not). The save status banner shows the player the first; the log has the second once.
    static bool writesFailing();
    static const std::string& writeFailure();
    // Waits, at most `seconds`, until every write handed over is done, and reports the
    // outcomes. True when nothing is left in flight.
    static bool WaitForWrites(double seconds);
    // Whether writes go to a writer thread (a store component runs and may write).
    static bool writerRunning();
    // Seconds the writer thread spent on the last main-file write whose outcome is in.
    static double lastWriterSeconds();
    // How long a pause or a quit waits for the write in flight (5 s unless set).
    static void SetWriteWaitSeconds(double seconds);
    // nullptr restores the real file system. Not owned; must outlive its use.
    static void SetFileSystem(ISaveFileSystem* fs);
    // Forgets every table, path, flag and pending file, as at process start.
    static void ResetForTests();

    // Set on a duplicate component so that its destruction does not write the file.
    bool dontSaveOnDestroy = false;

    // ---- component ----
    void Awake() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;
};

}  // namespace km
