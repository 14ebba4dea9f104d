/*
 * Runs the save store inside a headless game against a real temporary folder, with a file system
 * in between that can make one chosen step fail. Tests plant files, set a fault, boot the game,
 * change values and step frames, then compare what lies on disk. Files and read-only mode have to
 * be in place before the boot, because the store loads during it. Stepping waits for the writer
 * thread, so the files can be read between frames. Destroying the game counts as quitting and
 * triggers a last write. The store's state is static, so it is reset around each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/SaveFileSystem.h"
#include "core/SaveFormat.h"
#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "support/TempDir.h"

namespace km {
namespace {

namespace fs = std::filesystem;

// The real file system with one step made to fail, on the paths that contain `target`.
class FaultyFileSystem : public ISaveFileSystem {
public:
    // One fault is active at a time. Open, write, flush and close faults match the path that was
    // given to `Create`, rename faults match the destination, and the folder fault ignores
    // `target`.
    enum class Fault {
        None,
        Read,
        Open,
        Write,
        ShortWrites,
        NoSpace,
        Flush,
        Close,
        Rename,
        FolderSync,
        ReadOnlyFolder,
    };
    Fault fault = Fault::None;
    // Matched as a substring, so it also covers names built on it, such as
    // "save.txt.tmp-0123456789ab".
    std::string target = "save.txt";
    std::vector<float> mainWrites;  // real time of every completed replacement of save.txt
    int backupWrites = 0;

    std::error_code Read(const std::string& path, std::vector<uint8_t>& out,
                         uint32_t& mode) override {
        // Fails before the real read, so `out` and `mode` stay as the caller passed them.
        if (Hits(path, Fault::Read)) return Error(EIO);
        return real().Read(path, out, mode);
    }
    bool Exists(const std::string& path) override { return real().Exists(path); }
    std::error_code Create(const std::string& path, uint32_t mode, int& handle) override {
        if (Hits(path, Fault::Open)) return Error(EACCES);
        if (Hits(path, Fault::ReadOnlyFolder)) return Error(EROFS);
        auto ec = real().Create(path, mode, handle);
        // Later calls receive only the handle, so the path is remembered here for matching faults
        // against it.
        if (!ec) paths_[handle] = path;
        return ec;
    }
    std::error_code Write(int handle, const uint8_t* data, size_t size, size_t& written) override {
        const std::string& path = paths_[handle];
        if (Hits(path, Fault::Write)) return Error(EIO);
        // Accepts at most three bytes per call without an error. A caller that ignores `written`
        // would leave a truncated file.
        if (Hits(path, Fault::ShortWrites)) size = std::min<size_t>(size, 3);
        if (Hits(path, Fault::NoSpace)) {
            // The first ten bytes go through and the next call fails, so the disk fills up partway
            // through a file and not at its start.
            if (spaceLeft_ == 0) return Error(ENOSPC);
            size = std::min(size, spaceLeft_);
            spaceLeft_ -= size;
        }
        return real().Write(handle, data, size, written);
    }
    std::error_code Sync(int handle) override {
        if (Hits(paths_[handle], Fault::Flush)) return Error(EIO);
        return real().Sync(handle);
    }
    std::error_code Close(int handle) override {
        // Copied before the entry is erased, since a reference into the map would dangle by the
        // time the fault is checked.
        std::string path = paths_[handle];
        paths_.erase(handle);
        // The real handle is closed even when an error is reported, so a simulated failure does
        // not leak a descriptor.
        auto ec = real().Close(handle);
        if (Hits(path, Fault::Close)) return Error(EIO);
        return ec;
    }
    std::error_code Rename(const std::string& from, const std::string& to) override {
        // Returns before the real rename, so the file already at the destination stays in place.
        if (Hits(to, Fault::Rename)) return Error(EXDEV);
        auto ec = real().Rename(from, to);
        // The leading slash and the suffix match leave out names such as "save.txt.damaged-…".
        // Failed renames are not recorded either.
        if (!ec && to.ends_with("/save.txt")) mainWrites.push_back(Time::realtimeSinceStartup());
        if (!ec && to.ends_with("/save.bak")) ++backupWrites;
        return ec;
    }
    std::error_code SyncFolder(const std::string& folder) override {
        auto ec = real().SyncFolder(folder);
        // The folder is really synced first and the error comes afterwards. This step follows the
        // rename, so the new file is already visible when the failure is reported.
        if (fault == Fault::FolderSync) return Error(EIO);
        return ec;
    }
    std::error_code Remove(const std::string& path) override { return real().Remove(path); }
    std::error_code CreateFolders(const std::string& folder) override {
        return real().CreateFolders(folder);
    }
    std::error_code List(const std::string& folder, std::vector<std::string>& names) override {
        return real().List(folder, names);
    }

    // Also refills the space counter. Assigning `fault` directly would let a second disk-full run
    // start with whatever the first one left.
    void Set(Fault f) {
        fault = f;
        spaceLeft_ = 10;
    }

private:
    static ISaveFileSystem& real() { return RealSaveFileSystem(); }
    static std::error_code Error(int e) { return {e, std::generic_category()}; }
    // An unknown handle yields an empty path from the map, which does not contain the target and
    // so raises no fault.
    bool Hits(const std::string& path, Fault f) const {
        return fault == f && path.find(target) != std::string::npos;
    }
    std::map<int, std::string> paths_;
    size_t spaceLeft_ = 10;
};

// Reads the raw bytes and undoes the scrambling, so that tests can compare save files as text.
std::string Plain(const fs::path& p) {
    std::string bytes = test::ReadFile(p);
    return SaveHandler::Decipher(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Writes a scrambled file directly, without going through the store, so tests can plant contents
// that the store itself would refuse to produce.
void WritePlain(const fs::path& p, std::string_view text) {
    std::vector<uint8_t> bytes = SaveHandler::Cipher(text);
    test::WriteFile(p, std::string(bytes.begin(), bytes.end()));
}

bool ReadsCleanly(const fs::path& p) {
    SaveTables t;
    return SaveFormat::Parse(Plain(p), t).outcome == SaveFormat::Outcome::Clean;
}

// Directory iteration has no defined order, so the names are sorted to make lists comparable.
// Folders and links are listed too.
std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Looks for leftovers of writes to either file. An empty result shows that finished and failed
// writes both cleaned up.
std::vector<std::string> TemporariesIn(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& name : FilesIn(dir))
        if (IsTemporaryFor(name, "save.txt") || IsTemporaryFor(name, "save.bak"))
            found.push_back(name);
    return found;
}

// One headless game whose scene holds the store, as the real start-up builds it. Frames are
// 0.25 s long, which binary floating point adds up exactly.
class SaveStoreTest : public ::testing::Test {
protected:
    // The test's file system has to be installed before `Boot`, because the store reads its files
    // while the game starts.
    void SetUp() override {
        SaveHandler::ResetForTests();
        SaveHandler::SetFileSystem(&files);
    }
    // The game goes first because quitting writes through `files`. The store is then detached from
    // `files` before that member is destroyed.
    void TearDown() override {
        game.reset();
        SaveHandler::SetFileSystem(nullptr);
        SaveHandler::ResetForTests();
    }
    // Can be called repeatedly to imitate a restart. Each later call ends the running game, then
    // loads from whatever that left in the folder.
    void Boot() {
        game.reset();  // a running game quits first, writing the store as it does
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.frameDelta = 0.25;
        o.boot = [](Scene& s) { s.CreateObject("Store")->AddComponent<SaveHandler>(); };
        game = std::make_unique<HeadlessGame>(o);
    }
    // One frame, then the writer thread's work from it: these tests read the files between
    // frames, as the next start would.
    void Step() {
        game->Step();
        // An assertion in a helper returns only from the helper, so the test goes on after a
        // timeout but is marked as failed.
        ASSERT_TRUE(SaveHandler::WaitForWrites(5.0));
    }
    // Steps frames until real time since start-up reaches `seconds`.
    void StepTo(double seconds) {
        while (Time::realtimeSinceStartup() + 1e-6 < seconds) Step();
    }
    fs::path Main() const { return dir / "save.txt"; }
    fs::path Backup() const { return dir / "save.bak"; }
    // Joins the captured log for failure messages, where the reason for a refused load or write
    // can be read.
    std::string Logs() const {
        std::string all;
        for (const auto& l : log.lines()) all += l + "\n";
        return all;
    }

    // Members are destroyed in reverse order, so the folder, the file system and the log capture
    // all outlive the game declared after them.
    test::TempDir dir;
    FaultyFileSystem files;
    test::LogCapture log;
    std::unique_ptr<HeadlessGame> game;
};

TEST_F(SaveStoreTest, FreshInstallReadsDefaultsAndWritesNothingUntilAValueIsSet) {
    Boot();
    EXPECT_TRUE(log.Contains("store: saving to " + Main().string())) << Logs();
    StepTo(5.0);
    // Asking for a missing key returns the given default and must not create the key, which the
    // next check confirms.
    EXPECT_EQ(SaveHandler::GetSavedInt("Level", 1), 1);
    EXPECT_FALSE(SaveHandler::IntKeyExists("Level"));
    EXPECT_FALSE(fs::exists(Main()));
    EXPECT_FALSE(fs::exists(Backup()));

    SaveHandler::SetInt("Level", 3, false);
    // One frame is enough, because after five quiet seconds the throttle is already open.
    Step();
    EXPECT_EQ(Plain(Main()), "SaveVersion: 2\nLevel:3;||||");
    EXPECT_FALSE(SaveHandler::stateChanged());
}

TEST_F(SaveStoreTest,
       StoreObjectOutlivesSceneChangesAndADuplicateRemovesItselfKeepingUnwrittenChanges) {
    Boot();
    StepTo(1.0);
    SaveHandler* first = SaveHandler::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->gameObject()->persistent());
    // Stands in for a scene change. The store's object is marked persistent, so it has to survive
    // and stay the current instance.
    game->scene().Clear();
    EXPECT_EQ(SaveHandler::Instance(), first);

    SaveHandler::SetInt("Gold", 5, false);  // waits for the throttle
    auto* second = game->scene().CreateObject("Store")->AddComponent<SaveHandler>();
    // Holds the object in a form that reads null once it is destroyed. A plain pointer could not
    // be checked after the next frame.
    Ref<GameObject> secondObject(second->gameObject());
    EXPECT_TRUE(second->dontSaveOnDestroy);
    // The duplicate is gone after a single frame. At 1.25 s the throttle still holds the change
    // back, so a write seen here could only come from the duplicate.
    Step();
    EXPECT_EQ(secondObject.Get(), nullptr);
    EXPECT_EQ(SaveHandler::Instance(), first);
    EXPECT_EQ(SaveHandler::GetSavedInt("Gold", 0), 5) << "the duplicate must not reload the file";
    EXPECT_TRUE(files.mainWrites.empty()) << "the duplicate's destruction must not write";
    // With nothing written before, an ordinary change waits until the frame at 2.25 s, so it is on
    // disk by now.
    StepTo(2.5);
    EXPECT_EQ(Plain(Main()), "SaveVersion: 2\nGold:5;||||");
}

// ---- the throttle ----

struct ThrottleCase {
    const char* name;
    std::vector<std::pair<double, bool>> changes;  // (real time, quick save)
    // Compared for exact equality, which works because all times are multiples of 0.25 and so
    // exact as floats.
    std::vector<float> writes;                     // real times at which save.txt is replaced
};
void PrintTo(const ThrottleCase& c, std::ostream* os) {
    *os << c.name;
}

// The base fixture already derives from `testing::Test`, so only the parameter interface is added.
// `TestWithParam` would bring in a second `Test` base.
class SaveThrottleTest : public SaveStoreTest,
                         public ::testing::WithParamInterface<ThrottleCase> {};

TEST_P(SaveThrottleTest, WritesAtTheExpectedFrames) {
    Boot();
    int value = 0;
    for (auto [at, quick] : GetParam().changes) {
        StepTo(at);
        // The counter gives each change its own value, so the final file shows whether the last
        // one of a burst was written.
        SaveHandler::SetInt("Counter", ++value, quick);
    }
    // Runs well past the last expected write, so an extra one would show up in the list.
    StepTo(12.0);
    EXPECT_EQ(files.mainWrites, GetParam().writes);
    // A row without changes leaves the value at 0 and must not create a file, so there is nothing
    // to read.
    if (value) {
        EXPECT_EQ(Plain(Main()), "SaveVersion: 2\nCounter:" + std::to_string(value) + ";||||");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Save, SaveThrottleTest,
    ::testing::Values(
        ThrottleCase{"NothingChangedNothingWritten", {}, {}},
        ThrottleCase{"ChangeAfterAQuietSpellIsWrittenNextFrame", {{3.0, false}}, {3.25f}},
        ThrottleCase{"BurstIsWrittenTogetherTwoSecondsAfterTheLastWrite",
                     {{3.0, false}, {3.5, false}, {4.0, false}, {4.5, false}},
                     {3.25f, 5.5f}},
        ThrottleCase{"QuickSaveIsWrittenNextFrameInsideTheThrottle",
                     {{3.0, false}, {4.0, true}},
                     {3.25f, 4.25f}},
        ThrottleCase{
            "QuickSaveInTheFirstSecondWaitsUntilOneSecondHasPassed", {{0.25, true}}, {1.25f}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- backup ----

TEST_F(SaveStoreTest, BackupCopiesTheMainFileFiveSecondsOnAndOnlyAfterAWrite) {
    Boot();
    // A quick save at time 0 is written at 1.25, which is the single main write counted below.
    SaveHandler::SetInt("Level", 1, true);
    StepTo(4.75);
    ASSERT_EQ(files.mainWrites.size(), 1u);
    EXPECT_FALSE(fs::exists(Backup()));
    // The checks at 4.75 and 5.25 bracket the five-second mark without tying the test to one exact
    // frame.
    StepTo(5.25);
    ASSERT_TRUE(fs::exists(Backup()));
    EXPECT_EQ(test::ReadFile(Backup()), test::ReadFile(Main()));

    StepTo(20.0);  // no write, so no copy
    EXPECT_EQ(files.backupWrites, 1);

    SaveHandler::SetInt("Level", 2, false);
    Step();
    // Taken while the backup still holds level 1 and the main file already holds level 2. The next
    // checks show that the old copy stays until the five seconds are up.
    std::string previousBackup = test::ReadFile(Backup());
    EXPECT_NE(previousBackup, test::ReadFile(Main()));
    StepTo(24.75);
    EXPECT_EQ(test::ReadFile(Backup()), previousBackup);
    StepTo(25.25);
    EXPECT_EQ(test::ReadFile(Backup()), test::ReadFile(Main()));
    EXPECT_EQ(files.backupWrites, 2);
}

TEST_F(SaveStoreTest, QuitWritesTheStoreAndAStartWithoutTheMainFileLoadsTheBackup) {
    Boot();
    SaveHandler::SetInt("Level", 7, false);
    SaveHandler::SetDouble("Gold", 1234.5, false);
    StepTo(6.0);  // written at 2.25, copied at 5
    SaveHandler::SetInt("Level", 8, false);
    // The backup is not refreshed here, so afterwards the main file holds level 8 and the backup
    // level 7. The two numbers tell the rest of the test which file was loaded.
    game.reset();  // quit: the final write holds the last change
    EXPECT_EQ(Plain(Main()), "SaveVersion: 2\nLevel:8;|Gold:1234.5;|||");

    Boot();
    EXPECT_EQ(SaveHandler::GetSavedInt("Level", 0), 8);
    // No frame has run since the boot, so five seconds have not passed and the backup still holds
    // level 7.
    game.reset();

    fs::remove(Main());
    Boot();
    EXPECT_TRUE(log.Contains("loading the backup")) << Logs();
    // The older value proves that the backup was the source. The change made just before quitting
    // is lost with the main file.
    EXPECT_EQ(SaveHandler::GetSavedInt("Level", 0), 7);
    EXPECT_EQ(SaveHandler::GetSavedDouble("Gold", 0), 1234.5);
}

// ---- round trip ----

TEST_F(SaveStoreTest, SaveThenLoadOfRandomTablesIsExact) {
    // No game is booted, so no frame and no throttle take part. The save and load calls below do
    // the work directly.
    SaveHandler::SetDataFolder(dir.path());
    std::mt19937_64 rng(20260105);
    // Leaves out colon, semicolon, bar and line feed, which the format uses as separators. Single
    // bytes are drawn, so the two halves of the umlaut can appear apart and must be kept as raw
    // bytes.
    const std::string keyChars = "abcXYZ019 _-.,!?\xc3\xa4";
    // Texts may contain colons, because an entry is split at its first one.
    const std::string textChars = keyChars + ":/";
    auto randomText = [&](const std::string& alphabet, size_t maxLength) {
        std::string s;
        // The length can be 0, so empty keys and empty texts are part of the mix.
        size_t n = rng() % (maxLength + 1);
        for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
        return s;
    };
    const double doubles[] = {std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::lowest(),
                              std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::denorm_min(),
                              1e308,
                              -0.0,
                              0.1,
                              1.0 / 3.0,
                              std::numeric_limits<double>::infinity()};
    const float floats[] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::denorm_min(), -0.0f, 0.1f};

    // These maps are the model to compare with. As in the store, setting a key again replaces its
    // value.
    std::map<std::string, int32_t> ints;
    std::map<std::string, double> ds;
    std::map<std::string, float> fls;
    std::map<std::string, std::string> texts;
    std::map<std::string, DateTime> dates;
    for (int i = 0; i < 300; ++i) {
        std::string key = randomText(keyChars, 12);  // repeats across and within tables on purpose
        // The first two rounds use the ends of the integer range, which random draws would hardly
        // hit.
        int32_t iv = i == 0 ? INT32_MIN : i == 1 ? INT32_MAX : static_cast<int32_t>(rng());
        uint64_t bits = rng();
        double dv;
        std::memcpy(&dv, &bits, sizeof dv);
        // The first nine rounds take each special value once. A NaN drawn later is replaced by one
        // of them, since NaN cannot be compared by its bits after a round trip.
        if (std::isnan(dv) || i < 9) dv = doubles[i % 9];
        uint32_t fbits = static_cast<uint32_t>(rng());
        float fv;
        std::memcpy(&fv, &fbits, sizeof fv);
        if (std::isnan(fv) || i < 5) fv = floats[i % 5];
        SaveHandler::SetInt(key, iv, false);
        SaveHandler::SetDouble(key, dv, false);
        SaveHandler::SetFloat(key, fv, false);
        ints[key] = iv;
        ds[key] = dv;
        fls[key] = fv;
        if (i % 3 == 0) {
            // The remainder keeps the ticks inside the years the calendar type can express, while
            // the time of day stays random.
            DateTime when{static_cast<int64_t>(rng() % DateTime::FromCivil(9999, 12, 31).ticks)};
            SaveHandler::SetDateTime(key, when, false);
            dates[key] = when;
            // Date-times are stored as texts under the same keys, so the later kind replaces the
            // earlier one. Without the erase, the model would expect both.
            texts.erase(key);
        } else {
            std::string tv = randomText(textChars, 30);
            SaveHandler::SetString(key, tv, false);
            texts[key] = tv;
            dates.erase(key);
        }
    }
    SaveHandler::SaveState();
    const std::string firstFile = test::ReadFile(Main());
    // Replaces the tables in memory with what the file holds, so the comparisons below test the
    // text and not the values set above.
    SaveHandler::LoadState();

    for (const auto& [k, v] : ints) EXPECT_EQ(SaveHandler::GetSavedInt(k, 0), v) << k;
    for (const auto& [k, v] : ds) {
        double got = SaveHandler::GetSavedDouble(k, 0);
        // Compares bytes, so a lost minus sign on zero or a change in the last digit counts as a
        // difference.
        EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << k << ": wrote " << v << ", read " << got;
    }
    for (const auto& [k, v] : fls) {
        float got = SaveHandler::GetSavedFloat(k, 0);
        EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << k << ": wrote " << v << ", read " << got;
    }
    for (const auto& [k, v] : texts) EXPECT_EQ(SaveHandler::GetSavedString(k, "?"), v) << k;
    for (const auto& [k, v] : dates) {
        // The text form has no fraction of a second, so only whole seconds can come back from the
        // file.
        EXPECT_EQ(SaveHandler::GetSavedDatetime(k, {}), v.TruncatedToSecond()) << k;
        EXPECT_TRUE(SaveHandler::StringKeyExists(k)) << k;
    }
    // Saving the loaded tables again must give the same bytes, which also covers the order of
    // entries that the maps cannot see.
    SaveHandler::SaveState();
    EXPECT_EQ(test::ReadFile(Main()), firstFile) << "a load keeps every table's order";
}

TEST_F(SaveStoreTest, DateTimesAreTextInTheFixedCultureAndComeBackToTheSecond) {
    Boot();
    // The extra 0.75 s tells the two sources apart: the cached value keeps it and the stored text
    // loses it.
    DateTime when = DateTime::FromCivil(2023, 12, 18, 14, 40, 0).AddSeconds(0.75);
    SaveHandler::SetDateTime("BoosterEnd", when, true);
    EXPECT_TRUE(SaveHandler::StringKeyExists("BoosterEnd"));
    EXPECT_EQ(SaveHandler::GetSavedString("BoosterEnd", ""), "12/18/2023 2:40:00 PM");
    EXPECT_EQ(SaveHandler::GetSavedDatetime("BoosterEnd", {}), when)
        << "this run's value comes from the cache";

    // The restart discards the cache, so the value now comes from the text and ends on the whole
    // second.
    Boot();
    EXPECT_EQ(SaveHandler::GetSavedDatetime("BoosterEnd", {}), when.TruncatedToSecond());

    // Were the cached date-time not dropped here, the next read would still return the old value.
    SaveHandler::SetString("BoosterEnd", "1/2/2024 9:05:07 AM", false);
    EXPECT_EQ(SaveHandler::GetSavedDatetime("BoosterEnd", {}),
              DateTime::FromCivil(2024, 1, 2, 9, 5, 7))
        << "a text written over a date-time replaces it";
    // A text that is no date-time yields the caller's fallback and a log line.
    SaveHandler::SetString("BoosterEnd", "soon", false);
    DateTime fallback = DateTime::FromCivil(2000, 1, 1);
    EXPECT_EQ(SaveHandler::GetSavedDatetime("BoosterEnd", fallback), fallback);
    EXPECT_TRUE(log.Contains("not a date-time")) << Logs();
}

TEST_F(SaveStoreTest, KeysAndTextsTheFileCannotHoldAreRefused) {
    Boot();
    SaveHandler::SetInt("Level", 2, false);
    SaveHandler::SetInt("a:b", 1, false);
    SaveHandler::SetDouble("line\nbreak", 1, false);
    SaveHandler::SetFloat("semi;colon", 1, false);
    SaveHandler::SetString("bar|key", "x", false);
    // The key is acceptable but the text contains a semicolon, which would end the entry early
    // when the file is read.
    SaveHandler::SetString("Name", "Ann; the bold", false);
    SaveHandler::SetDateTime("when|", DateTime::FromCivil(2024, 1, 1), false);
    EXPECT_FALSE(SaveHandler::IntKeyExists("a:b"));
    EXPECT_FALSE(SaveHandler::StringKeyExists("Name"));
    // Counts one message for each refused call: four bad keys among the numbers and texts, one bad
    // text, and one bad date-time key.
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const std::string& l) {
                                return l.find("is not stored") != std::string::npos;
                            }),
              6)
        << Logs();
    SaveHandler::SaveState();
    ASSERT_TRUE(SaveHandler::WaitForWrites(5.0));
    // The refused values must leave no trace, and the one valid entry set before them must still
    // be written.
    EXPECT_EQ(Plain(Main()), "SaveVersion: 2\nLevel:2;||||");
}

TEST_F(SaveStoreTest, EraseSaveDeletesBothFilesAndEmptiesTheTables) {
    Boot();
    SaveHandler::SetInt("Level", 2, true);
    SaveHandler::SetString("Name", "Ann", true);
    // Long enough for the backup copy at about five seconds, so that there are two files to
    // delete.
    StepTo(5.5);
    ASSERT_TRUE(fs::exists(Main()) && fs::exists(Backup()));
    SaveHandler::EraseSave();
    EXPECT_FALSE(fs::exists(Main()));
    EXPECT_FALSE(fs::exists(Backup()));
    EXPECT_FALSE(SaveHandler::IntKeyExists("Level"));
    EXPECT_EQ(SaveHandler::GetSavedString("Name", "none"), "none");
}

// ---- interrupted writes ----

struct WriteFaultCase {
    const char* name;
    FaultyFileSystem::Fault fault;
    bool newFileInPlace;  // the step that fails comes after the rename
    // False for a row whose fault only slows the write down, so that it still completes.
    bool fails = true;
};
void PrintTo(const WriteFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveWriteFaultTest : public SaveStoreTest,
                           public ::testing::WithParamInterface<WriteFaultCase> {};

TEST_P(SaveWriteFaultTest, LeavesTheOldOrTheNewFileAndRetriesAtTheNextTick) {
    const auto& c = GetParam();
    Boot();
    SaveHandler::SetInt("Level", 1, true);
    // The first write happens at 1.25 without a fault and gives the test an old file that the
    // failing write could harm.
    StepTo(2.0);
    const std::string before = test::ReadFile(Main());
    ASSERT_EQ(Plain(Main()), "SaveVersion: 2\nLevel:1;||||");

    files.Set(c.fault);
    // A quick save, so the faulty write is attempted within the single frame that follows.
    SaveHandler::SetInt("Level", 2, true);
    Step();
    // Before the rename, a failure must leave level 1. After it, level 2 is in place even though
    // the write is reported as failed.
    const std::string expected =
        c.newFileInPlace ? "SaveVersion: 2\nLevel:2;||||" : "SaveVersion: 2\nLevel:1;||||";
    EXPECT_EQ(Plain(Main()), expected);
    if (!c.newFileInPlace) {
        EXPECT_EQ(test::ReadFile(Main()), before) << "the old file must be byte-identical";
    }
    EXPECT_EQ(TemporariesIn(dir.path()), std::vector<std::string>{})
        << "a failed write cleans up after itself";
    // The change stays marked as pending after a failure. If it were cleared, a store without
    // further changes would not write again.
    EXPECT_EQ(SaveHandler::stateChanged(), c.fails) << "a failed write is tried again";
    if (c.fails) {
        EXPECT_TRUE(log.Contains("could not write " + Main().string())) << Logs();
    }

    files.Set(FaultyFileSystem::Fault::None);
    SaveHandler::SetInt("Level", 3, false);
    // Gives the ordinary change time to get past the two-second throttle after the failed attempt.
    StepTo(Time::realtimeSinceStartup() + 2.25);
    EXPECT_EQ(Plain(Main()), "SaveVersion: 2\nLevel:3;||||");
    EXPECT_FALSE(SaveHandler::stateChanged());
}

using Fault = FaultyFileSystem::Fault;
// The folder sync is the one failing step after the rename, so it expects the new file. Short
// writes pass three bytes at a time and have to end in a complete file with no failure reported.
INSTANTIATE_TEST_SUITE_P(Save, SaveWriteFaultTest,
                         ::testing::Values(WriteFaultCase{"Open", Fault::Open, false},
                                           WriteFaultCase{"Write", Fault::Write, false},
                                           WriteFaultCase{"NoSpaceLeft", Fault::NoSpace, false},
                                           WriteFaultCase{"Flush", Fault::Flush, false},
                                           WriteFaultCase{"Close", Fault::Close, false},
                                           WriteFaultCase{"Rename", Fault::Rename, false},
                                           WriteFaultCase{"FolderSync", Fault::FolderSync, true},
                                           WriteFaultCase{"ShortWritesStillCompleteTheFile",
                                                          Fault::ShortWrites, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- damaged files ----

constexpr const char* kBackupText = "SaveVersion: 2\nLevel:4;|Gold:100;|||";
// Contains a line feed and all three separators, so it has to be refused for its header and not
// for lacking structure.
constexpr const char* kGarbage = "\x9c\x12\xff\x41garbage\n;|:";

enum class Bak { None, Clean, Damaged };

struct DamageCase {
    const char* name;
    std::string main;  // plain text; "<none>" for no main file
    Bak backup;
    std::string loaded;  // the tables after the load, composed
    std::vector<std::string>
        keptAside;  // files expected beside the save, besides save.txt and save.bak
    // A piece of the log that names the reason or the choice made, so that the right result
    // reached by the wrong path still fails.
    const char* logPiece;
};
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveDamageTest : public SaveStoreTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(SaveDamageTest, LoadsTheBestFileKeepsTheUnreadableOnesAndNeverSpoilsTheBackup) {
    const auto& c = GetParam();
    const bool hasMain = c.main != "<none>";
    if (hasMain) WritePlain(Main(), c.main);
    if (c.backup == Bak::Clean) WritePlain(Backup(), kBackupText);
    // The entry for Stars is complete and the one for Gold is cut off, so one value can be
    // recovered from this backup.
    if (c.backup == Bak::Damaged) WritePlain(Backup(), "SaveVersion: 2\nStars:2;|Gold:");
    // The raw bytes are taken before the boot, because the store rewrites both files later in the
    // test.
    const std::string mainBytes = hasMain ? test::ReadFile(Main()) : "";
    const std::string backupBytes = c.backup != Bak::None ? test::ReadFile(Backup()) : "";

    Boot();
    EXPECT_TRUE(log.Contains(c.logPiece)) << Logs();
    SaveTables loaded;
    // Rebuilds the tables through the public getters. Only these three keys are looked at, so a
    // new row using another key needs it added here.
    for (const char* k : {"Level", "Stars"})
        if (SaveHandler::IntKeyExists(k)) loaded.ints.Set(k, SaveHandler::GetSavedInt(k, 0));
    if (SaveHandler::DoubleKeyExists("Gold"))
        loaded.doubles.Set("Gold", SaveHandler::GetSavedDouble("Gold", 0));
    EXPECT_EQ(SaveFormat::Compose(loaded), "SaveVersion: 2\n" + c.loaded);

    std::vector<std::string> expectedFiles = c.keptAside;
    if (hasMain) expectedFiles.push_back("save.txt");
    if (c.backup != Bak::None) expectedFiles.push_back("save.bak");
    std::sort(expectedFiles.begin(), expectedFiles.end());
    // The folder must hold exactly these names, which also catches leftover temporary files and
    // copies nobody asked for.
    EXPECT_EQ(FilesIn(dir.path()), expectedFiles);
    for (const auto& name : c.keptAside)
        EXPECT_EQ(test::ReadFile(dir / name),
                  name.starts_with("save.txt") ? mainBytes : backupBytes)
            << name;

    // What was recovered is written cleanly at the next tick; the backup only ever gets a
    // clean copy of it, never the damaged file.
    StepTo(11.0);
    ASSERT_TRUE(fs::exists(Main()));
    EXPECT_TRUE(ReadsCleanly(Main())) << Plain(Main());
    // Nothing was set since the boot, so this shows that a recovery alone marks the store as
    // changed and gets it written.
    EXPECT_EQ(Plain(Main()), "SaveVersion: 2\n" + c.loaded);
    if (fs::exists(Backup())) {
        EXPECT_TRUE(ReadsCleanly(Backup())) << Plain(Backup());
        EXPECT_EQ(test::ReadFile(Backup()), test::ReadFile(Main()));
    }
    // Checked again after the writes and the backup copy, because the kept originals must survive
    // them byte for byte.
    for (const auto& name : c.keptAside)
        EXPECT_EQ(test::ReadFile(dir / name),
                  name.starts_with("save.txt") ? mainBytes : backupBytes)
            << name;
}

// The stamp comes from the game's clock, which `Boot` leaves at its default start, so the name can
// be written out here.
const std::string kMainDamaged = "save.txt.damaged-20260105-120000";
const std::string kBakDamaged = "save.bak.damaged-20260105-120000";

// A clean backup beats a damaged main file even when parts of that file parse, so Stars:3 is given
// up for Level:4. Without a clean backup, what parses of the main file is used, and without a main
// file, what parses of the backup. A file of another version contributes nothing. "loading the 2
// entries" counts Stars and Gold after Level:five is dropped.
INSTANTIATE_TEST_SUITE_P(
    Save, SaveDamageTest,
    ::testing::Values(DamageCase{"EmptyMainLoadsBackup",
                                 "",
                                 Bak::Clean,
                                 "Level:4;|Gold:100;|||",
                                 {kMainDamaged},
                                 "loading the backup"},
                      DamageCase{"GarbageMainLoadsBackup",
                                 kGarbage,
                                 Bak::Clean,
                                 "Level:4;|Gold:100;|||",
                                 {kMainDamaged},
                                 "is damaged; loading the backup"},
                      DamageCase{"CutOffMainLoadsBackup",
                                 "SaveVersion: 2\nLevel:5;|Gold:2",
                                 Bak::Clean,
                                 "Level:4;|Gold:100;|||",
                                 {kMainDamaged},
                                 "is damaged; loading the backup"},
                      DamageCase{"BadValueLoadsBackup",
                                 "SaveVersion: 2\nLevel:five;Stars:3;|Gold:1;|||",
                                 Bak::Clean,
                                 "Level:4;|Gold:100;|||",
                                 {kMainDamaged},
                                 "does not read as a whole number"},
                      DamageCase{"BadValueWithoutBackupKeepsWhatParses",
                                 "SaveVersion: 2\nLevel:five;Stars:3;|Gold:1;|||",
                                 Bak::None,
                                 "Stars:3;|Gold:1;|||",
                                 {kMainDamaged},
                                 "loading the 2 entries"},
                      DamageCase{"BothDamagedKeepsWhatParsesOfTheMainFile",
                                 "SaveVersion: 2\nLevel:five;Stars:3;|Gold:1;|||",
                                 Bak::Damaged,
                                 "Stars:3;|Gold:1;|||",
                                 {kMainDamaged, kBakDamaged},
                                 "loading the 2 entries"},
                      DamageCase{"MissingMainDamagedBackupKeepsWhatParses",
                                 "<none>",
                                 Bak::Damaged,
                                 "Stars:2;||||",
                                 {kBakDamaged},
                                 "is missing; loading the backup"},
                      DamageCase{"OtherVersionMainLoadsTheCleanBackup",
                                 "SaveVersion: 3\nLevel:9;||||",
                                 Bak::Clean,
                                 "Level:4;|Gold:100;|||",
                                 {"save.txt.other-version-20260105-120000"},
                                 "is another save version, which this game cannot read; loading "
                                 "the backup"},
                      DamageCase{"OtherVersionMainWithoutBackupStartsEmpty",
                                 "SaveVersion: 3\nLevel:9;||||",
                                 Bak::None,
                                 "||||",
                                 {"save.txt.other-version-20260105-120000"},
                                 "no save file can be loaded"},
                      DamageCase{"TextAfterTheLastSectionIsKeptAndTheBackupLoaded",
                                 "SaveVersion: 2\nLevel:5;||||Stars:3;",
                                 Bak::Clean,
                                 "Level:4;|Gold:100;|||",
                                 {kMainDamaged},
                                 "bytes after the texts section"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveStoreTest, AKeptFileIsNeverOverwritten) {
    WritePlain(Main(), "SaveVersion: 2\nLevel:x;||||");
    // Occupies the name that the store would choose for its own copy, so it has to move on to one
    // ending in "-2".
    test::WriteFile(dir / kMainDamaged, "an earlier damaged save");
    Boot();
    EXPECT_EQ(test::ReadFile(dir / kMainDamaged), "an earlier damaged save");
    ASSERT_TRUE(fs::exists(dir / (kMainDamaged + "-2")));
    EXPECT_EQ(Plain(dir / (kMainDamaged + "-2")), "SaveVersion: 2\nLevel:x;||||");
}

TEST_F(SaveStoreTest, WhileTheDamagedFileCannotBeKeptNoFileIsReplaced) {
    WritePlain(Main(), "SaveVersion: 2\nLevel:x;Stars:1;||||");
    WritePlain(Backup(), kBackupText);
    const std::string mainBytes = test::ReadFile(Main()), backupBytes = test::ReadFile(Backup());
    // Only the kept copy carries this piece in its name, so creating it fails while writing
    // save.txt itself would still work.
    files.target = ".damaged-";
    files.Set(Fault::Open);
    Boot();
    EXPECT_EQ(SaveHandler::GetSavedInt("Level", 0), 4);
    SaveHandler::SetInt("Level", 5, true);
    // Many write attempts and two backup times pass. The pending quick save has to wait, since
    // writing it would destroy the one copy of the damaged file.
    StepTo(11.0);
    EXPECT_EQ(test::ReadFile(Main()), mainBytes);
    EXPECT_EQ(test::ReadFile(Backup()), backupBytes);
    EXPECT_TRUE(log.Contains("could not keep a copy")) << Logs();

    files.Set(Fault::None);
    // With the fault gone, the copy is made first and the pending write follows, without another
    // change to start it.
    StepTo(14.0);
    EXPECT_EQ(Plain(dir / kMainDamaged), "SaveVersion: 2\nLevel:x;Stars:1;||||");
    // Level comes from the change made while writing was held back, and Gold from the backup
    // loaded at the start.
    EXPECT_EQ(Plain(Main()), "SaveVersion: 2\nLevel:5;|Gold:100;|||");
}

TEST_F(SaveStoreTest, ADamagedMainFileNeverReplacesTheBackupEvenWhileItCannotBeRewritten) {
    WritePlain(Main(), "SaveVersion: 2\nLevel:x;||||");
    WritePlain(Backup(), kBackupText);
    const std::string backupBytes = test::ReadFile(Backup());
    files.Set(Fault::Rename);  // every write of save.txt fails; the damaged file stays in place
    Boot();
    // Passes the five- and ten-second marks, at which a copy of the main file would be due. The
    // main file is still damaged, so the good backup must not be overwritten.
    StepTo(11.0);
    EXPECT_EQ(test::ReadFile(Backup()), backupBytes);
    EXPECT_TRUE(log.Contains("backup not refreshed")) << Logs();
}

TEST_F(SaveStoreTest, AMainFileThatCannotBeReadIsMovedAsideBeforeAnythingReplacesIt) {
    WritePlain(Main(), "SaveVersion: 2\nLevel:9;||||");
    WritePlain(Backup(), kBackupText);
    const std::string mainBytes = test::ReadFile(Main());
    files.target = "/save.txt";
    // The read fails only during the boot. Nothing is known about the contents then, so the file
    // is moved aside whole and not parsed.
    files.Set(Fault::Read);
    Boot();
    files.Set(Fault::None);
    EXPECT_TRUE(log.Contains("cannot read " + Main().string())) << Logs();
    EXPECT_EQ(SaveHandler::GetSavedInt("Level", 0), 4) << "the backup is loaded";
    EXPECT_EQ(test::ReadFile(dir / "save.txt.unreadable-20260105-120000"), mainBytes);
    // The main file's name is free after the move, and the values loaded from the backup are
    // written there without any change being set.
    StepTo(3.0);
    EXPECT_EQ(Plain(Main()), std::string(kBackupText));
}

TEST_F(SaveStoreTest, ABackupThatCannotBeReadIsMovedAsideBeforeTheNextCopyReplacesIt) {
    // There is no main file, so this unreadable backup holds the only progress there is, and the
    // store starts empty.
    WritePlain(Backup(), kBackupText);
    const std::string backupBytes = test::ReadFile(Backup());
    files.target = "/save.bak";
    files.Set(Fault::Read);
    Boot();
    files.Set(Fault::None);
    EXPECT_TRUE(log.Contains("cannot read " + Backup().string())) << Logs();
    EXPECT_EQ(test::ReadFile(dir / "save.bak.unreadable-20260105-120000"), backupBytes);
    SaveHandler::SetInt("Level", 1, true);
    StepTo(12.0);  // a write and a backup copy have happened since
    EXPECT_EQ(test::ReadFile(dir / "save.bak.unreadable-20260105-120000"), backupBytes)
        << "the progress in the unread backup must survive the copies that follow";
}

}  // namespace
}  // namespace km

namespace km {
namespace {

// ---- what may lie under the save's names ----

// Something that is not a plain save file under one of the store's names. `outside` is a file
// beyond the data folder, "doc" with mode 0600, that no shape may ever change.
struct ShapeCase {
    const char* name;
    // Receives the data folder and the outside file, and creates the odd thing before the game
    // starts.
    std::function<void(const fs::path& dir, const fs::path& outside)> make;
    bool cleanBackup;
    int32_t level;           // Level after the load; 0 when the store starts empty
    const char* keptAs;      // where the odd thing is moved; empty when it is removed
    fs::file_type keptType;  // what is found there, unfollowed
    // A piece of the log line expected from the start.
    const char* logPiece;
};
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

// Looks at the entry itself and not at what it points to, so a link is reported as a link even
// when it leads to a regular file.
fs::file_type TypeOf(const fs::path& p) {
    return fs::symlink_status(p).type();
}

class SaveShapeTest : public SaveStoreTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(SaveShapeTest, IsMovedAsideUnreadAndNeverChangesWhatItPointsTo) {
    const auto& c = GetParam();
    // A second temporary folder, so the file a link leads to lies outside the store's own folder.
    test::TempDir elsewhere;
    const fs::path outside = elsewhere / "document";
    test::WriteFile(outside, "doc");
    fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
    c.make(dir.path(), outside);
    // Rows that make save.bak a link have this off, because writing here would go through the link
    // and change the outside file.
    if (c.cleanBackup) WritePlain(Backup(), kBackupText);

    Boot();  // a pipe or a device must not block or exhaust the start
    EXPECT_TRUE(log.Contains(c.logPiece)) << Logs();
    EXPECT_EQ(SaveHandler::GetSavedInt("Level", 0), c.level);
    if (*c.keptAs) {
        EXPECT_EQ(TypeOf(dir / c.keptAs), c.keptType) << FilesIn(dir.path()).size();
    }
    // A quick change forces a real write, which must create a new save.txt and not write through
    // whatever lay there before.
    SaveHandler::SetInt("Stars", 1, true);
    StepTo(3.0);
    EXPECT_EQ(TypeOf(Main()), fs::file_type::regular);
    // A new save can be read and written by its owner and by nobody else.
    EXPECT_EQ(fs::status(Main()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Contents and mode are both checked, since a write or a permission change that followed the
    // link would alter one of them.
    EXPECT_EQ(test::ReadFile(outside), "doc");
    EXPECT_EQ(fs::status(outside).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(TemporariesIn(dir.path()), std::vector<std::string>{});
    // Links, pipes and folders are passed over here. Any regular file other than the two saves and
    // the expected kept one is reported.
    for (const auto& name : FilesIn(dir.path()))
        if (TypeOf(dir / name) == fs::file_type::regular && name != "save.txt" &&
            name != "save.bak" && name != c.keptAs)
            ADD_FAILURE() << "unexpected file " << name;
}

const char* const kMainAside = "save.txt.unreadable-20260105-120000";

// Opening a pipe for reading can block until somebody writes to it, and /dev/zero has no end, so
// both must be recognised by type before they are read. The oversized file is sparse: it takes
// hardly any disk space but is one byte over the read limit. The temporary-file rows have no main
// file, so level 4 comes from the backup there.
INSTANTIATE_TEST_SUITE_P(
    Save, SaveShapeTest,
    ::testing::Values(
        ShapeCase{
            "MainIsALinkToAFileElsewhere",
            [](const fs::path& d, const fs::path& o) { fs::create_symlink(o, d / "save.txt"); },
            true, 4, kMainAside, fs::file_type::symlink, "symbolic link"},
        ShapeCase{
            "MainIsALinkWithoutBackup",
            [](const fs::path& d, const fs::path& o) { fs::create_symlink(o, d / "save.txt"); },
            false, 0, kMainAside, fs::file_type::symlink, "no save file can be loaded"},
        ShapeCase{
            "BackupIsALinkToAFileElsewhere",
            [](const fs::path& d, const fs::path& o) { fs::create_symlink(o, d / "save.bak"); },
            false, 0, "save.bak.unreadable-20260105-120000", fs::file_type::symlink,
            "symbolic link"},
        ShapeCase{"MainIsAPipe",
                  [](const fs::path& d, const fs::path&) {
                      ASSERT_EQ(::mkfifo((d / "save.txt").c_str(), 0600), 0);
                  },
                  true, 4, kMainAside, fs::file_type::fifo, "not a regular file"},
        ShapeCase{"MainIsALinkToAnEndlessDevice",
                  [](const fs::path& d, const fs::path&) {
                      fs::create_symlink("/dev/zero", d / "save.txt");
                  },
                  true, 4, kMainAside, fs::file_type::symlink, "symbolic link"},
        ShapeCase{"MainIsAFolder",
                  [](const fs::path& d, const fs::path&) {
                      fs::create_directory(d / "save.txt");
                      test::WriteFile(d / "save.txt" / "inside", "x");
                  },
                  true, 4, kMainAside, fs::file_type::directory, "not a regular file"},
        ShapeCase{"MainIsLargerThanAnySave",
                  [](const fs::path& d, const fs::path&) {
                      test::WriteFile(d / "save.txt", "");
                      fs::resize_file(d / "save.txt", kMaxReadBytes + 1);  // sparse
                  },
                  true, 4, kMainAside, fs::file_type::regular, "larger than any save"},
        ShapeCase{
            "TemporaryNameIsALinkToAFileElsewhere",
            [](const fs::path& d, const fs::path& o) { fs::create_symlink(o, d / "save.txt.tmp"); },
            true, 4, "", fs::file_type::none, "removed the stale temporary file"},
        ShapeCase{"StaleTemporaryFilesOfACutWrite",
                  [](const fs::path& d, const fs::path&) {
                      test::WriteFile(d / "save.txt.tmp-0123456789ab", "half a sa");
                      test::WriteFile(d / "save.bak.tmp-ba9876543210", "");
                  },
                  true, 4, "", fs::file_type::none, "removed the stale temporary file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveStoreTest, AFolderNamedLikeTheOldTemporaryFileNoLongerStopsWrites) {
    // A writer that used exactly this name for its temporary file could not create it, and each
    // save would fail.
    fs::create_directory(dir / "save.txt.tmp");
    Boot();
    SaveHandler::SetInt("Level", 2, true);
    StepTo(2.0);
    EXPECT_EQ(Plain(Main()), "SaveVersion: 2\nLevel:2;||||");
    EXPECT_FALSE(SaveHandler::writesFailing());
}

TEST_F(SaveStoreTest, AKeptCopyIsNeverMoreReadableThanTheOriginalOrThanThePlayerOnly) {
    for (auto mode : {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read,
                      fs::perms::owner_read}) {
        // The loop runs the scenario twice within one test, so it repeats the set-up steps to
        // clear the static state left by the first round.
        SaveHandler::ResetForTests();
        SaveHandler::SetFileSystem(&files);
        fs::remove_all(dir.path());
        fs::create_directory(dir.path());
        WritePlain(Main(), "SaveVersion: 2\nLevel:x;||||");
        fs::permissions(Main(), mode);
        Boot();
        // Quits before the checks, so no write is under way when the permissions are read.
        game.reset();
        const fs::path kept = dir / kMainDamaged;
        ASSERT_TRUE(fs::exists(kept)) << Logs();
        // Group and other bits are dropped and the owner's are carried over: 0644 gives 0600, and
        // 0400 stays 0400.
        EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
                  mode & (fs::perms::owner_read | fs::perms::owner_write))
            << static_cast<int>(mode);
    }
}

TEST_F(SaveStoreTest, AMainFileThatCannotBeReplacedIsKeptOnceNotAtEveryStart) {
    WritePlain(Main(), "SaveVersion: 2\nLevel:x;Stars:1;||||");
    files.Set(Fault::Rename);  // save.txt can never be replaced
    // The same damaged file is found at each of the three starts. Without a comparison against
    // copies already kept, each start would add another one.
    for (int start = 0; start < 3; ++start) {
        Boot();
        StepTo(3.0);
        game->clock().Advance(60);  // a later start gets a later stamp
        game.reset();
    }
    std::vector<std::string> kept;
    for (const auto& name : FilesIn(dir.path()))
        if (name.starts_with("save.txt.damaged-")) kept.push_back(name);
    // Later starts have different stamps, so a repeated copy would appear under a new name and
    // raise this count.
    EXPECT_EQ(kept.size(), 1u) << Logs();
    EXPECT_TRUE(log.Contains("is already kept as " + kMainDamaged)) << Logs();
}

// ---- writes that can never succeed ----

struct NoWriteCase {
    const char* name;
    // Makes the data folder unusable and returns it; null `Fault` uses the file system as is.
    std::function<fs::path(const fs::path& dir)> make;
    Fault fault;
    // The row relies on permission bits, which do not hold back root, so it is skipped when the
    // tests run as root.
    bool needsNonRoot;  // root writes into a read-only folder all the same
};
void PrintTo(const NoWriteCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveNoWriteTest : public SaveStoreTest, public ::testing::WithParamInterface<NoWriteCase> {
protected:
    // Like `Boot`, but with a data folder of the caller's choice, since these rows point below the
    // temporary folder or at a path that cannot exist.
    void BootIn(const fs::path& folder) {
        HeadlessGame::Options o;
        o.dataDir = folder;
        o.frameDelta = 0.25;
        o.boot = [](Scene& s) { s.CreateObject("Store")->AddComponent<SaveHandler>(); };
        game = std::make_unique<HeadlessGame>(o);
    }
};

TEST_P(SaveNoWriteTest, ReportsTheFailureOnceAndKeepsTrying) {
    const auto& c = GetParam();
    // Comes before `make`, so a skipped row leaves no read-only folder behind.
    if (c.needsNonRoot && ::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const fs::path folder = c.make(dir.path());
    files.Set(c.fault);
    BootIn(folder);
    SaveHandler::SetInt("Level", 2, true);
    StepTo(12.0);  // five retries
    EXPECT_TRUE(SaveHandler::writesFailing());
    EXPECT_NE(SaveHandler::writeFailure().find("could not write"), std::string::npos)
        << SaveHandler::writeFailure();
    // The store tries several times in these twelve seconds, but the log gets one line. Repeating
    // it at each retry would flood the log of a player whose disk stays unwritable.
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const std::string& l) {
                                return l.find("could not write") != std::string::npos;
                            }),
              1)
        << Logs();
    EXPECT_TRUE(SaveHandler::stateChanged()) << "the change still waits to be written";
    game.reset();  // the final write fails too
    // The failure can still be read after the game is gone, because it is kept in static state.
    EXPECT_TRUE(SaveHandler::writesFailing());
}

// A folder cannot be created below a regular file, and a name of 300 bytes exceeds the usual limit
// of 255. The last row returns an ordinary folder and leaves it to the simulated file system to
// refuse new files.
INSTANTIATE_TEST_SUITE_P(
    Save, SaveNoWriteTest,
    ::testing::Values(NoWriteCase{"ParentIsAFile",
                                  [](const fs::path& d) {
                                      test::WriteFile(d / "file", "");
                                      return d / "file" / "data";
                                  },
                                  Fault::None, false},
                      NoWriteCase{"NameTooLong",
                                  [](const fs::path& d) { return d / std::string(300, 'n'); },
                                  Fault::None, false},
                      NoWriteCase{"ReadOnlyFolder",
                                  [](const fs::path& d) {
                                      fs::create_directory(d / "ro");
                                      fs::permissions(
                                          d / "ro", fs::perms::owner_read | fs::perms::owner_exec);
                                      return d / "ro";
                                  },
                                  Fault::None, true},
                      NoWriteCase{"ReadOnlyFileSystem", [](const fs::path& d) { return d; },
                                  Fault::ReadOnlyFolder, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveStoreTest, WritesThatWorkAgainClearTheFailureAndSaySo) {
    // Set before the boot, so the very first write fails and no save file exists until the fault
    // is lifted.
    files.Set(Fault::Rename);
    Boot();
    SaveHandler::SetInt("Level", 2, true);
    StepTo(2.0);
    ASSERT_TRUE(SaveHandler::writesFailing());
    files.Set(Fault::None);
    // No new change is set. The pending one is retried by itself, and its success has to clear the
    // failure and its message.
    StepTo(5.0);
    EXPECT_FALSE(SaveHandler::writesFailing());
    EXPECT_EQ(SaveHandler::writeFailure(), "");
    EXPECT_TRUE(log.Contains("is written again")) << Logs();
    EXPECT_EQ(Plain(Main()), "SaveVersion: 2\nLevel:2;||||");
}

TEST_F(SaveStoreTest, AReadOnlyStoreLoadsButWritesMovesAndRemovesNothing) {
    // A normal start would keep a copy of this damaged file, rewrite it and delete the stale
    // temporary file planted below. That gives read-only mode three things to leave alone.
    WritePlain(Main(), "SaveVersion: 2\nLevel:x;Stars:1;||||");
    WritePlain(Backup(), kBackupText);
    test::WriteFile(dir / "save.txt.tmp-0123456789ab", "stale");
    const std::vector<std::string> before = FilesIn(dir.path());
    const std::string mainBytes = test::ReadFile(Main());
    // Has to come before the boot, because moving files aside and cleaning up happen while the
    // store loads.
    SaveHandler::SetReadOnly(true);
    Boot();
    EXPECT_EQ(SaveHandler::GetSavedInt("Level", 0), 4);
    SaveHandler::SetInt("Level", 5, true);
    StepTo(12.0);
    // Quitting normally writes pending changes, so the folder is compared after it.
    game.reset();
    EXPECT_EQ(FilesIn(dir.path()), before);
    EXPECT_EQ(test::ReadFile(Main()), mainBytes);
    EXPECT_TRUE(files.mainWrites.empty());
    EXPECT_EQ(files.backupWrites, 0);
    // Holding back a write in read-only mode does not count as a failed one.
    EXPECT_FALSE(SaveHandler::writesFailing());
}

TEST_F(SaveStoreTest, WithoutADataFolderNothingIsWrittenAtTheRootOfTheFileSystem) {
    // Makes sure that a file found there later was made by this test and not by something before
    // it.
    ASSERT_FALSE(fs::exists("/save.txt"));
    SaveHandler::SetDataFolder("");
    SaveHandler::SetInt("Level", 2, true);
    // Called directly, as no game is running. Without a folder, a path built by adding "/save.txt"
    // would point at the root, so the store has to refuse and report a failure.
    SaveHandler::SaveState();
    EXPECT_FALSE(fs::exists("/save.txt"));
    EXPECT_TRUE(SaveHandler::writesFailing());
    EXPECT_TRUE(log.Contains("no data folder")) << Logs();
}

}  // namespace
}  // namespace km
