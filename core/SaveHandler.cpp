#include "core/SaveHandler.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "core/SaveFileSystem.h"
#include "core/SaveFormat.h"
#include "core/SaveTable.h"
#include "core/SaveWriter.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Tasks.h"
#include "engine/Time.h"

namespace km {

KM_REGISTER_COMPONENT(SaveHandler);

namespace {

constexpr float kThrottleSeconds = 2.0f;
constexpr float kBackupPeriodSeconds = 5.0f;
// How long a pause or a quit waits for the write in flight. A healthy disk takes
// milliseconds; one that takes longer than this is not going to be waited out by a player.
constexpr double kDefaultWriteWaitSeconds = 5.0;

// A copy of a save file that did not read cleanly, waiting to be written beside it under a
// new name. While one waits, neither the main file nor the backup is replaced, so the only
// copy of a damaged save is never lost to a full or failing disk.
struct KeptAside {
    std::string path;  // the name it is kept under, before a "-2", "-3" ... for uniqueness
    std::string what;  // for the log: "the damaged save file save.txt"
    std::vector<uint8_t> bytes;
    uint32_t mode = kPrivateFileMode;
    // A file that could not even be read is renamed instead of copied.
    std::string moveFrom;
};

// One failure reported once: the same reason at every retry is not news.
struct Failure {
    std::string reason;  // empty while the last attempt succeeded
    bool Set(std::string why) {
        bool changed = why != reason;
        reason = std::move(why);
        return changed;
    }
};

struct Store {
    SaveTables tables;
    // Date-times parsed or set in this run; never written, rebuilt from `tables.strings`.
    // A key whose text was replaced since holds nothing (the table never forgets a key).
    SaveTable<std::optional<DateTime>> dateTimes;
    bool stateChanged = false;
    float changedTime = 0;
    float lastBakFileTime = 0;
    std::string mainSavePath, bakSavePath;
    ISaveFileSystem* fileSystem = nullptr;  // null: the real one
    std::vector<KeptAside> keptAside;
    Failure writeFailure, backupFailure, keepFailure;
    bool readOnly = false;
    bool pathsSet = false;  // false until SetDataFolder; both paths stay empty without a folder
    Ref<SaveHandler> instance;
    size_t lastComposedSize = 0;  // the next text reserves as much, so it rarely grows
    // The running store component's writer thread; null without one (tools and tests that
    // drive the static store directly write on the calling thread).
    std::unique_ptr<SaveWriter> writer;
    // Writers of components that are gone, kept until a reset or the process's end: one may
    // still be stuck on a disk that hangs.
    std::vector<std::unique_ptr<SaveWriter>> retired;
    double writeWaitSeconds = kDefaultWriteWaitSeconds;
    // Set from the pause notification until the next frame: every write then waits, since
    // the process may be stopped at any moment once it is in the background.
    bool pausing = false;
    double lastWriterSeconds = 0;
};

Store& S() {
    // The real file system outlives the store, whose writers may still use it at exit: it is
    // made first, once, so it is destroyed after. Every value look-up comes through here.
    static Store* const store = [] {
        RealSaveFileSystem();
        static Store made;
        return &made;
    }();
    return *store;
}

ISaveFileSystem& Fs() {
    return S().fileSystem ? *S().fileSystem : RealSaveFileSystem();
}

std::filesystem::path DataFolder() {
    const auto& folder = Application::persistentDataPath();
    return folder.empty() ? Application::DefaultPersistentDataPath() : folder;
}

void EnsurePaths() {
    if (!S().pathsSet) SaveHandler::SetDataFolder(DataFolder());
}

bool CheckKey(std::string_view key) {
    if (SaveFormat::IsValidKey(key)) return true;
    Log::Error("store: the key '" + std::string(key) +
               "' holds ':', ';', '|' or a line feed, which a save file cannot hold; the value is "
               "not stored");
    return false;
}

bool CheckTextValue(std::string_view key, std::string_view value) {
    if (SaveFormat::IsValidTextValue(value)) return true;
    Log::Error(
        "store: the text for '" + std::string(key) +
        "' holds ';', '|' or a line feed, which a save file cannot hold; the value is not stored");
    return false;
}

// "20260105-120000" from the local wall clock, for the names of kept-aside files.
std::string Stamp() {
    DateTime::Civil c = Clock::Now().ToCivil();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return buf;
}

// Keeps one file under `name`, which must not exist yet; file_exists if it does.
FileWriteError KeepUnder(const KeptAside& k, const std::string& name) {
    if (k.moveFrom.empty()) return WriteNewFile(Fs(), name, k.bytes, k.mode);
    if (Fs().Exists(name)) return {"rename", std::make_error_code(std::errc::file_exists)};
    if (auto ec = Fs().Rename(k.moveFrom, name)) return {"rename", ec};
    if (auto ec = Fs().SyncFolder(ParentFolder(name))) return {"folder sync", ec};
    return {};
}

// Writes every waiting copy under the first free name. True when none is left waiting.
bool FlushKeptAside() {
    auto& pending = S().keptAside;
    while (!pending.empty()) {
        const KeptAside& k = pending.front();
        FileWriteError failure;
        bool written = false;
        for (int n = 1; n <= 1000 && !written; ++n) {
            std::string name = n == 1 ? k.path : k.path + "-" + std::to_string(n);
            failure = KeepUnder(k, name);
            if (!failure) {
                Log::Warning(std::string("store: ") +
                             (k.moveFrom.empty() ? "kept a copy of " : "moved ") + k.what +
                             (k.moveFrom.empty() ? " as " : " aside as ") + name);
                written = true;
            } else if (failure.error != std::errc::file_exists) {
                break;
            }
        }
        if (!written) {
            // Tried again before every write; said again only when the reason changes.
            if (S().keepFailure.Set(k.path + ": " + failure.Describe()))
                Log::Error("store: could not keep a copy of " + k.what + " as " + k.path + ": " +
                           failure.Describe() +
                           "; the save files are left as they are until it can");
            return false;
        }
        S().keepFailure.Set({});
        pending.erase(pending.begin());
    }
    return true;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name of an earlier copy of `path` with exactly these bytes, or empty. A main file that
// cannot be replaced is met again at every start, and one copy of it is enough.
std::string EarlierCopy(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string folder = ParentFolder(path), base = BaseName(path), prefix = base + ".";
    std::vector<std::string> names;
    if (Fs().List(folder, names)) return {};
    std::vector<uint8_t> other;
    for (const std::string& name : names) {
        if (!name.starts_with(prefix) || IsTemporaryFor(name, base)) continue;
        uint32_t mode = 0;
        if (!Fs().Read(folder + "/" + name, other, mode) && other == bytes) return name;
    }
    return {};
}

void KeepAside(const std::string& path, const char* why, const std::string& what,
               std::vector<uint8_t> bytes, uint32_t mode) {
    if (S().readOnly) {
        Log::Warning("store: " + what + " is left as it is (this run writes nothing)");
        return;
    }
    if (std::string earlier = EarlierCopy(path, bytes); !earlier.empty()) {
        Log::Warning("store: " + what + " is already kept as " + earlier);
        return;
    }
    // Never more readable than the original, and never by anyone but the player.
    S().keptAside.push_back(
        {path + "." + why + "-" + Stamp(), what, std::move(bytes), mode & kPrivateFileMode, {}});
    FlushKeptAside();
}

// One save file as read from disk.
struct ReadFile {
    enum class State { Missing, Unreadable, Parsed };
    State state = State::Missing;
    std::error_code error;
    std::vector<uint8_t> bytes;
    uint32_t mode = kPrivateFileMode;
    SaveTables tables;
    SaveFormat::ParseResult parse;

    bool parsed() const { return state == State::Parsed; }
    bool clean() const { return parsed() && parse.outcome == SaveFormat::Outcome::Clean; }
    bool otherVersion() const {
        return parsed() && parse.outcome == SaveFormat::Outcome::OtherVersion;
    }
};

ReadFile ReadSaveFile(const std::string& path) {
    ReadFile f;
    f.error = Fs().Read(path, f.bytes, f.mode);
    // A folder that cannot exist (a file in its path, a name too long) holds no save either.
    if (f.error == std::errc::no_such_file_or_directory || f.error == std::errc::not_a_directory ||
        f.error == std::errc::filename_too_long)
        return f;
    if (f.error) {
        f.state = ReadFile::State::Unreadable;
        return f;
    }
    f.state = ReadFile::State::Parsed;
    f.parse = SaveFormat::Parse(SaveFormat::Unscramble(f.bytes), f.tables);
    return f;
}

void LogNotes(const std::string& path, const ReadFile& f) {
    for (const auto& note : f.parse.notes) Log::Warning("store: " + path + ": " + note);
}

void LogWhyUnclean(const std::string& path, const ReadFile& f) {
    if (f.state == ReadFile::State::Unreadable) {
        Log::Error("store: cannot read " + path + ": " + f.error.message());
        return;
    }
    for (const auto& problem : f.parse.problems) Log::Warning("store: " + path + ": " + problem);
    LogNotes(path, f);
}

void Adopt(ReadFile& f) {
    S().tables = std::move(f.tables);
}

// "the damaged save file /d/save.txt", for the log.
std::string Describe(const std::string& path, const ReadFile& f) {
    const char* kind = f.state == ReadFile::State::Unreadable ? "the unreadable save file "
                       : f.otherVersion()                     ? "the save file of another version "
                                                              : "the damaged save file ";
    return kind + path;
}

void KeepAsideIfParsed(const std::string& path, ReadFile& f) {
    if (f.parsed())
        KeepAside(path, f.otherVersion() ? "other-version" : "damaged", Describe(path, f),
                  std::move(f.bytes), f.mode);
}

// A save file that exists but cannot be read (a disk error, no permission, a link, a pipe, a
// device, a folder) would otherwise be replaced by the next write or backup copy without ever
// having been seen. The name itself is moved: a link goes aside as a link, its target is
// never touched.
void MoveAsideIfUnreadable(const std::string& path, const ReadFile& f) {
    if (f.state != ReadFile::State::Unreadable) return;
    if (S().readOnly) {
        Log::Warning("store: " + Describe(path, f) + " is left as it is (this run writes nothing)");
        return;
    }
    S().keptAside.push_back({path + ".unreadable-" + Stamp(), Describe(path, f), {}, 0, path});
    FlushKeptAside();
}

// Why the main file is not loaded, for the line that says what is loaded instead.
std::string WhyNotLoaded(const ReadFile& main) {
    if (main.state == ReadFile::State::Unreadable) return "cannot be read";
    if (main.otherVersion()) return "is another save version, which this game cannot read";
    return "is damaged";
}

// The main file is there but did not read cleanly: the clean backup, else what reads of
// either file, and every file that did not read cleanly is kept under its own name.
void RecoverFromMain(ReadFile& main) {
    auto& s = S();
    LogWhyUnclean(s.mainSavePath, main);
    ReadFile bak = ReadSaveFile(s.bakSavePath);
    if (bak.clean()) {
        Log::Warning("store: " + s.mainSavePath + " " + WhyNotLoaded(main) +
                     "; loading the backup " + s.bakSavePath);
        LogNotes(s.bakSavePath, bak);
        Adopt(bak);
        KeepAsideIfParsed(s.mainSavePath, main);
        MoveAsideIfUnreadable(s.mainSavePath, main);
        return;
    }
    if (bak.state != ReadFile::State::Missing) LogWhyUnclean(s.bakSavePath, bak);
    // Neither file is clean: keep what can be read of the newer one. No migration from
    // another version exists, so such a file gives nothing.
    ReadFile* salvage = main.parsed() && !main.otherVersion() ? &main
                        : bak.parsed() && !bak.otherVersion() ? &bak
                                                              : nullptr;
    if (salvage) {
        const std::string& from = salvage == &main ? s.mainSavePath : s.bakSavePath;
        Log::Warning("store: no save file reads cleanly; loading the " +
                     std::to_string(salvage->tables.size()) + " entries of " + from + " that do");
        Adopt(*salvage);
    } else {
        Log::Warning("store: no save file can be loaded; starting from an empty store");
    }
    KeepAsideIfParsed(s.mainSavePath, main);
    KeepAsideIfParsed(s.bakSavePath, bak);
    MoveAsideIfUnreadable(s.mainSavePath, main);
    MoveAsideIfUnreadable(s.bakSavePath, bak);
}

// Only the backup is there.
void LoadFromBackup(ReadFile& bak) {
    auto& s = S();
    Log::Warning("store: " + s.mainSavePath + " is missing; loading the backup " + s.bakSavePath);
    if (bak.clean()) {
        LogNotes(s.bakSavePath, bak);
        Adopt(bak);
        return;
    }
    LogWhyUnclean(s.bakSavePath, bak);
    if (bak.parsed() && !bak.otherVersion()) {
        Log::Warning("store: loading the " + std::to_string(bak.tables.size()) +
                     " entries of the backup that read");
        Adopt(bak);
    }
    KeepAsideIfParsed(s.bakSavePath, bak);
    MoveAsideIfUnreadable(s.bakSavePath, bak);
}

// Records the outcome of a write; a failure is logged when its reason is new, and the first
// success after failures says so, so a disk that stays full logs one line, not one a tick.
void Report(Failure& f, const std::string& what, std::string reason) {
    const bool wasFailing = !f.reason.empty();
    if (!f.Set(reason)) return;
    if (!reason.empty())
        Log::Error("store: " + reason);
    else if (wasFailing)
        Log::Info("store: " + what + " is written again");
}

void ReportMainWrite(const std::string& path, const FileWriteError& failure) {
    auto& s = S();
    if (!failure) {
        Report(s.writeFailure, path, {});
        return;
    }
    Report(s.writeFailure, path,
           "could not write " + path + ": " + failure.Describe() +
               (failure.step == "folder sync"
                    ? "; the new file is in place but may not survive a power cut"
                    : "; the previous file, if any, is kept") +
               "; the write is tried again every 2 seconds");
}

void ReportBackup(const std::string& bakPath, const std::string& skipped,
                  const FileWriteError& failure) {
    if (!skipped.empty()) {
        Log::Warning("store: backup not refreshed: " + skipped);
        return;
    }
    Report(S().backupFailure, bakPath,
           failure ? "could not refresh the backup " + bakPath + ": " + failure.Describe()
                   : std::string());
}

// Reports what the writer thread finished. A failed snapshot that is still the newest is
// written again, with whatever the tables hold by then, at the next throttle tick; a newer
// snapshot already handed over holds everything the failed one did.
void CollectOutcomes() {
    auto& s = S();
    if (!s.writer) return;
    for (const SaveWriter::Outcome& o : s.writer->TakeOutcomes()) {
        if (o.job == SaveWriter::Job::Backup) {
            ReportBackup(o.path, o.skipped, o.failure);
            continue;
        }
        s.lastWriterSeconds = o.seconds;
        ReportMainWrite(o.path, o.failure);
        if (o.failure && o.ticket == s.writer->lastTicket()) s.stateChanged = true;
    }
}

// Waits for the writer thread, bounded; false (logged) when a write is still in flight.
bool AwaitWriter(const char* occasion) {
    auto& s = S();
    if (!s.writer) return true;
    bool idle = s.writer->WaitIdle(s.writeWaitSeconds);
    CollectOutcomes();
    if (!idle)
        Log::Error("store: the save is still being written after " +
                   std::to_string(s.writeWaitSeconds) + " s; " + occasion +
                   " goes on without waiting for it");
    return idle;
}

// Writes the tables over the main file, on the writer thread when the store component runs
// one, else here. False when nothing could be handed over or written (logged); the previous
// file is then untouched, except after a failed folder sync, when the new file is in place
// but may not survive a power cut.
bool WriteMain() {
    auto& s = S();
    EnsurePaths();
    if (s.mainSavePath.empty()) {
        Report(s.writeFailure, s.mainSavePath, "there is no data folder to write the save in");
        return false;
    }
    if (!FlushKeptAside()) {
        Report(s.writeFailure, s.mainSavePath,
               "the save is not written while the unreadable save file cannot be kept aside");
        return false;
    }
    std::string text;
    text.reserve(s.lastComposedSize + s.lastComposedSize / 8);
    SaveFormat::ComposeInto(s.tables, text);
    s.lastComposedSize = text.size();
    if (s.writer) {
        s.writer->WriteMain(s.mainSavePath, std::move(text));
        return true;
    }
    FileWriteError failure = WriteFileAtomically(Fs(), s.mainSavePath, SaveFormat::Scramble(text));
    ReportMainWrite(s.mainSavePath, failure);
    return !failure;
}

// The backup only ever receives a main file that reads cleanly, so a damaged main file (or
// one that has not been rewritten since a failed load) can never replace a good backup.
void CopyMainToBackup() {
    auto& s = S();
    if (s.bakSavePath.empty()) return;
    if (!FlushKeptAside()) return;
    if (s.writer) {
        s.writer->CopyToBackup(s.mainSavePath, s.bakSavePath);
        return;
    }
    std::vector<uint8_t> bytes;
    uint32_t mode = 0;
    if (auto ec = Fs().Read(s.mainSavePath, bytes, mode)) {
        ReportBackup(s.bakSavePath, "cannot read " + s.mainSavePath + ": " + ec.message(), {});
        return;
    }
    SaveTables scratch;
    if (SaveFormat::Parse(SaveFormat::Unscramble(bytes), scratch).outcome !=
        SaveFormat::Outcome::Clean) {
        ReportBackup(s.bakSavePath, s.mainSavePath + " does not read cleanly", {});
        return;
    }
    ReportBackup(s.bakSavePath, {}, WriteFileAtomically(Fs(), s.bakSavePath, bytes));
}

// The component's writer is done with: its last write waited for (bounded) and reported.
void RetireWriter() {
    auto& s = S();
    if (!s.writer) return;
    if (!AwaitWriter("the quit")) {
        // Nothing says the player's progress reached the disk, so the run must not end as if
        // it had.
        Report(s.writeFailure, s.mainSavePath,
               "the last save was still being written to " + s.mainSavePath + " after " +
                   std::to_string(s.writeWaitSeconds) + " s");
    }
    s.retired.push_back(std::move(s.writer));
}

// A write cut short by a crash, a kill or a full disk leaves its temporary file behind; the
// next start clears them, since no other game can be writing in this folder now.
void RemoveStaleTemporaries() {
    auto& s = S();
    if (s.mainSavePath.empty()) return;
    const std::string folder = ParentFolder(s.mainSavePath);
    std::vector<std::string> names;
    if (Fs().List(folder, names)) return;
    for (const std::string& name : names) {
        if (!IsTemporaryFor(name, BaseName(s.mainSavePath)) &&
            !IsTemporaryFor(name, BaseName(s.bakSavePath)))
            continue;
        const std::string path = folder + "/" + name;
        if (auto ec = Fs().Remove(path))
            Log::Warning("store: cannot remove the stale temporary file " + path + ": " +
                         ec.message());
        else
            Log::Info("store: removed the stale temporary file " + path);
    }
}

Task BackupLoop() {
    for (;;) {
        co_await WaitRealSeconds{kBackupPeriodSeconds};
        auto& s = S();
        // A pending quick save (changedTime -1) copies nothing: the copy follows the write.
        if (s.changedTime > s.lastBakFileTime && !s.readOnly) {
            s.lastBakFileTime = Time::realtimeSinceStartup();
            CopyMainToBackup();
        }
    }
}

void ThrottledWrite() {
    auto& s = S();
    if (!s.stateChanged) return;
    if (Time::realtimeSinceStartup() - s.changedTime > kThrottleSeconds) {
        s.stateChanged = false;
        SaveHandler::SaveState();
    }
}

}  // namespace

// ---- values ----

void SaveHandler::SetInt(std::string_view name, int32_t value, bool quicksave) {
    if (!CheckKey(name)) return;
    S().tables.ints.Set(name, value);
    Changed(quicksave);
}

void SaveHandler::SetDouble(std::string_view name, double value, bool quicksave) {
    if (!CheckKey(name)) return;
    S().tables.doubles.Set(name, value);
    Changed(quicksave);
}

void SaveHandler::SetFloat(std::string_view name, float value, bool quicksave) {
    if (!CheckKey(name)) return;
    S().tables.floats.Set(name, value);
    Changed(quicksave);
}

void SaveHandler::SetString(std::string_view name, std::string_view value, bool quicksave) {
    if (!CheckKey(name) || !CheckTextValue(name, value)) return;
    auto& s = S();
    s.tables.strings.Set(name, std::string(value));
    // The text replaces a date-time of the same key, so its cached value is stale now.
    if (s.dateTimes.Contains(name)) s.dateTimes.Set(name, std::nullopt);
    Changed(quicksave);
}

void SaveHandler::SetDateTime(std::string_view name, DateTime value, bool quicksave) {
    if (!CheckKey(name)) return;
    auto& s = S();
    s.dateTimes.Set(name, value);
    s.tables.strings.Set(name, value.ToInvariantText());
    Changed(quicksave);
}

int32_t SaveHandler::GetSavedInt(std::string_view name, int32_t unsavedValue) {
    const int32_t* v = S().tables.ints.Find(name);
    return v ? *v : unsavedValue;
}

double SaveHandler::GetSavedDouble(std::string_view name, double unsavedValue) {
    const double* v = S().tables.doubles.Find(name);
    return v ? *v : unsavedValue;
}

float SaveHandler::GetSavedFloat(std::string_view name, float unsavedValue) {
    const float* v = S().tables.floats.Find(name);
    return v ? *v : unsavedValue;
}

std::string SaveHandler::GetSavedString(std::string_view name, std::string_view unsavedValue) {
    const std::string* v = S().tables.strings.Find(name);
    return v ? *v : std::string(unsavedValue);
}

DateTime SaveHandler::GetSavedDatetime(std::string_view name, DateTime unsavedValue) {
    auto& s = S();
    if (const auto* cached = s.dateTimes.Find(name); cached && *cached) return **cached;
    const std::string* text = s.tables.strings.Find(name);
    if (!text) return unsavedValue;
    std::optional<DateTime> parsed = DateTime::ParseInvariantText(*text);
    if (!parsed) {
        Log::Warning("store: '" + std::string(name) + "' holds '" + *text +
                     "', which is not a date-time");
        return unsavedValue;
    }
    s.dateTimes.Set(name, *parsed);
    return *parsed;
}

bool SaveHandler::IntKeyExists(std::string_view key) {
    return S().tables.ints.Contains(key);
}
bool SaveHandler::DoubleKeyExists(std::string_view key) {
    return S().tables.doubles.Contains(key);
}
bool SaveHandler::FloatKeyExists(std::string_view key) {
    return S().tables.floats.Contains(key);
}
bool SaveHandler::StringKeyExists(std::string_view key) {
    return S().tables.strings.Contains(key);
}

// ---- file ----

void SaveHandler::Changed(bool quicksave) {
    S().stateChanged = true;
    if (quicksave) S().changedTime = -1;
}

void SaveHandler::SaveState() {
    auto& s = S();
    if (s.readOnly) return;
    bool written = WriteMain();
    s.changedTime = Time::realtimeSinceStartup();
    // A failed write is tried again at the next throttle tick, 2 seconds on; so is one that
    // fails on the writer thread, once its outcome is collected.
    if (!written) s.stateChanged = true;
    if (s.pausing) AwaitWriter("going to the background");
}

bool SaveHandler::WaitForWrites(double seconds) {
    auto& s = S();
    if (!s.writer) return true;
    bool idle = s.writer->WaitIdle(seconds);
    CollectOutcomes();
    return idle;
}

bool SaveHandler::writerRunning() {
    return S().writer != nullptr;
}

double SaveHandler::lastWriterSeconds() {
    return S().lastWriterSeconds;
}

void SaveHandler::SetWriteWaitSeconds(double seconds) {
    S().writeWaitSeconds = seconds;
}

void SaveHandler::LoadState() {
    auto& s = S();
    // A write still in flight would land after the load and undo it.
    AwaitWriter("loading the save");
    s.tables.Clear();
    s.dateTimes.Clear();
    // Anything still waiting to be kept aside is still on disk (no file is replaced while a
    // copy waits), so reading the files again finds it again.
    s.keptAside.clear();
    EnsurePaths();

    ReadFile main = ReadSaveFile(s.mainSavePath);
    if (main.clean()) {
        LogNotes(s.mainSavePath, main);
        Adopt(main);
        return;
    }
    if (main.state == ReadFile::State::Missing) {
        ReadFile bak = ReadSaveFile(s.bakSavePath);
        if (bak.state == ReadFile::State::Missing) return;  // a fresh install
        LoadFromBackup(bak);
        if (bak.clean()) return;
    } else {
        RecoverFromMain(main);
    }
    // What was recovered goes to a clean main file at the next throttle tick, so a crash
    // before the player changes anything does not meet the damaged file again.
    Changed(false);
}

void SaveHandler::EraseSave() {
    auto& s = S();
    AwaitWriter("erasing the save");
    EnsurePaths();
    for (const std::string* path : {&s.mainSavePath, &s.bakSavePath}) {
        if (!Fs().Exists(*path)) continue;
        if (auto ec = Fs().Remove(*path))
            Log::Error("store: could not delete " + *path + ": " + ec.message());
    }
    // The date-time cache stays, as it always has; nothing in the game erases a save.
    s.tables.Clear();
}

std::vector<uint8_t> SaveHandler::Cipher(std::string_view text) {
    return SaveFormat::Scramble(text);
}
std::string SaveHandler::Decipher(const std::vector<uint8_t>& bytes) {
    return SaveFormat::Unscramble(bytes);
}
int64_t SaveHandler::PotMod(int64_t p, int64_t k, int64_t mod) {
    return SaveFormat::PotMod(p, k, mod);
}

const std::string& SaveHandler::mainSavePath() {
    return S().mainSavePath;
}
const std::string& SaveHandler::bakSavePath() {
    return S().bakSavePath;
}

// ---- state ----

SaveHandler* SaveHandler::Instance() {
    return S().instance.Get();
}
bool SaveHandler::stateChanged() {
    return S().stateChanged;
}
float SaveHandler::changedTime() {
    return S().changedTime;
}
float SaveHandler::lastBakFileTime() {
    return S().lastBakFileTime;
}

void SaveHandler::SetDataFolder(const std::filesystem::path& folder) {
    auto& s = S();
    s.pathsSet = true;
    std::string base = folder.string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // An empty folder would put the save at the root of the file system.
    if (base.empty()) {
        s.mainSavePath.clear();
        s.bakSavePath.clear();
        Log::Error("store: no data folder (no home folder is known); progress cannot be saved");
        return;
    }
    s.mainSavePath = base + "/save.txt";
    s.bakSavePath = base + "/save.bak";
    if (s.readOnly) return;
    if (auto ec = Fs().CreateFolders(base))
        Log::Error("store: cannot create the save folder " + base + ": " + ec.message());
}

void SaveHandler::SetReadOnly(bool readOnly) {
    S().readOnly = readOnly;
}
bool SaveHandler::readOnly() {
    return S().readOnly;
}
bool SaveHandler::writesFailing() {
    return !S().writeFailure.reason.empty();
}
const std::string& SaveHandler::writeFailure() {
    return S().writeFailure.reason;
}

void SaveHandler::SetFileSystem(ISaveFileSystem* fs) {
    S().fileSystem = fs;
}

void SaveHandler::ResetForTests() {
    // The writers finish (or, stuck, are left to themselves) before the file system a test
    // lent the store can go.
    S().writer.reset();
    S().retired.clear();
    S() = Store{};
}

// ---- component ----

void SaveHandler::Awake() {
    auto& s = S();
    if (SaveHandler* first = s.instance.Get(); first && first != this) {
        // Another scene brought its own store. The first one keeps running; reloading here
        // would throw away changes that are not written yet.
        dontSaveOnDestroy = true;
        gameObject()->scene().Destroy(gameObject());
        return;
    }
    s.instance = this;
    gameObject()->SetPersistent(true);
    // Real time restarts with every engine run, and these are measured on it.
    s.stateChanged = false;
    s.changedTime = 0;
    s.lastBakFileTime = 0;
    SetDataFolder(DataFolder());
    if (s.readOnly) {
        Log::Info("store: reading " + s.mainSavePath + "; this run writes nothing");
    } else {
        Log::Info("store: saving to " + s.mainSavePath);
        RemoveStaleTemporaries();
    }
    LoadState();
    if (!s.readOnly) s.writer = std::make_unique<SaveWriter>(Fs());
    Tasks::Start(BackupLoop(), this, TaskSegment::LowFrequency);
}

void SaveHandler::Update() {
    auto& s = S();
    if (s.instance.Get() != this) return;
    s.pausing = false;
    CollectOutcomes();
    ThrottledWrite();
}

void SaveHandler::OnApplicationPause(bool paused) {
    auto& s = S();
    if (s.instance.Get() != this) return;
    // The game state writes the time the player left from its own pause notification, which
    // may come before or after this one: a write handed over before this waits here, one
    // after waits in SaveState.
    s.pausing = paused;
    if (paused) AwaitWriter("going to the background");
}

void SaveHandler::OnDestroy() {
    if (!dontSaveOnDestroy) SaveState();
    if (S().instance.Get() != this) return;
    RetireWriter();
    S().pausing = false;
    S().instance.Reset();
}

}  // namespace km
