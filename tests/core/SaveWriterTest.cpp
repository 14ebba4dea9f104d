// The store's writes on the writer thread: what reaches the disk while frames go on, what a
// failing disk costs, and what pause and quit wait for.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/SaveFileSystem.h"
#include "core/SaveFormat.h"
#include "core/SaveHandler.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "support/TempDir.h"

namespace km {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// The "Counter" of a save file's text, or nullopt when there is none.
std::optional<int> CounterIn(const std::vector<uint8_t>& bytes) {
    SaveTables t;
    if (SaveFormat::Parse(SaveFormat::Unscramble(bytes), t).outcome != SaveFormat::Outcome::Clean)
        return std::nullopt;
    const int32_t* v = t.ints.Find("Counter");
    return v ? std::optional<int>(*v) : std::nullopt;
}

std::optional<int> CounterOnDisk(const fs::path& p) {
    if (!fs::exists(p)) return std::nullopt;
    std::string bytes = test::ReadFile(p);
    return CounterIn(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The real file system, made slow, stuck or failing on writes of save.txt. Called from the
// writer thread and the test's thread alike, so everything it keeps is behind one lock.
class DiskUnderTest : public ISaveFileSystem {
public:
    // Every n-th replacement of save.txt fails at the rename (0: none fails).
    int failEvery = 0;
    // Each flush of save.txt's temporary file takes this long.
    std::chrono::milliseconds slowFlush{0};

    // From now on writes of save.txt wait until Release (or `giveUp`, so a broken store
    // cannot hang the suite).
    void Hold(std::chrono::seconds giveUp = std::chrono::seconds(10)) {
        std::lock_guard lock(mutex_);
        held_ = true;
        giveUp_ = giveUp;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    // Waits until a write of save.txt waits in Hold.
    bool WaitUntilHeld(std::chrono::seconds atMost = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return waiting_.wait_for(lock, atMost, [&] { return waitingInHold_; });
    }
    // The Counter of every save.txt that replaced the previous one, in order.
    std::vector<int> Completed() const {
        std::lock_guard lock(mutex_);
        return completed_;
    }
    int attempts() const {
        std::lock_guard lock(mutex_);
        return attempts_;
    }
    int failures() const {
        std::lock_guard lock(mutex_);
        return failures_;
    }

    std::error_code Read(const std::string& path, std::vector<uint8_t>& out,
                         uint32_t& mode) override {
        return real().Read(path, out, mode);
    }
    bool Exists(const std::string& path) override { return real().Exists(path); }
    std::error_code Create(const std::string& path, uint32_t mode, int& handle) override {
        auto ec = real().Create(path, mode, handle);
        if (!ec && IsMain(path)) {
            std::lock_guard lock(mutex_);
            mainHandles_.push_back(handle);
        }
        return ec;
    }
    std::error_code Write(int handle, const uint8_t* data, size_t size, size_t& written) override {
        if (IsMainHandle(handle)) {
            std::unique_lock lock(mutex_);
            if (held_) {
                waitingInHold_ = true;
                waiting_.notify_all();
                released_.wait_for(lock, giveUp_, [&] { return !held_; });
                waitingInHold_ = false;
            }
            pending_.assign(data, data + size);
        }
        return real().Write(handle, data, size, written);
    }
    std::error_code Sync(int handle) override {
        if (IsMainHandle(handle)) std::this_thread::sleep_for(slowFlush);
        return real().Sync(handle);
    }
    std::error_code Close(int handle) override {
        {
            std::lock_guard lock(mutex_);
            std::erase(mainHandles_, handle);
        }
        return real().Close(handle);
    }
    std::error_code Rename(const std::string& from, const std::string& to) override {
        if (!to.ends_with("/save.txt")) return real().Rename(from, to);
        std::lock_guard lock(mutex_);
        ++attempts_;
        if (failEvery > 0 && attempts_ % failEvery == 0) {
            ++failures_;
            return {EIO, std::generic_category()};
        }
        auto ec = real().Rename(from, to);
        if (!ec) completed_.push_back(CounterIn(pending_).value_or(-1));
        return ec;
    }
    std::error_code SyncFolder(const std::string& folder) override {
        return real().SyncFolder(folder);
    }
    std::error_code Remove(const std::string& path) override { return real().Remove(path); }
    std::error_code CreateFolders(const std::string& folder) override {
        return real().CreateFolders(folder);
    }
    std::error_code List(const std::string& folder, std::vector<std::string>& names) override {
        return real().List(folder, names);
    }

private:
    static ISaveFileSystem& real() { return RealSaveFileSystem(); }
    static bool IsMain(const std::string& path) {
        return IsTemporaryFor(fs::path(path).filename().string(), "save.txt");
    }
    bool IsMainHandle(int handle) {
        std::lock_guard lock(mutex_);
        return std::find(mainHandles_.begin(), mainHandles_.end(), handle) != mainHandles_.end();
    }

    mutable std::mutex mutex_;
    std::condition_variable released_, waiting_;
    bool held_ = false, waitingInHold_ = false;
    std::chrono::seconds giveUp_{10};
    std::vector<int> mainHandles_;
    std::vector<uint8_t> pending_;  // the bytes of the file being written (saves fit one write)
    std::vector<int> completed_;
    int attempts_ = 0, failures_ = 0;
};

// Writes a value and saves at once from its own pause notification, as the game state does
// with the time the player left.
class PauseWriter : public Component {
public:
    KM_COMPONENT(PauseWriter)
    int value = 0;
    void OnApplicationPause(bool paused) override {
        if (!paused) return;
        SaveHandler::SetInt("Counter", value, false);
        SaveHandler::SaveState();
    }
};
KM_REGISTER_COMPONENT(PauseWriter);

enum class Writer { None, BeforeTheStore, AfterTheStore };

class SaveWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        SaveHandler::ResetForTests();
        SaveHandler::SetFileSystem(&disk);
    }
    void TearDown() override {
        disk.Release();
        game.reset();
        SaveHandler::ResetForTests();
        SaveHandler::SetFileSystem(nullptr);
    }
    void Boot(Writer writer = Writer::None) {
        game.reset();
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.frameDelta = 0.25;
        o.boot = [this, writer](Scene& s) {
            if (writer == Writer::BeforeTheStore) pauseWriter = AddPauseWriter(s);
            s.CreateObject("Store")->AddComponent<SaveHandler>();
            if (writer == Writer::AfterTheStore) pauseWriter = AddPauseWriter(s);
        };
        game = std::make_unique<HeadlessGame>(o);
        // Past the first second, so a quick save is written at the next frame.
        game->Step(5);
        ASSERT_TRUE(SaveHandler::writerRunning());
    }
    static PauseWriter* AddPauseWriter(Scene& s) {
        return s.CreateObject("PauseWriter")->AddComponent<PauseWriter>();
    }
    fs::path Main() const { return dir / "save.txt"; }
    std::string Logs() const {
        std::string all;
        for (const auto& l : log.lines()) all += l + "\n";
        return all;
    }

    test::TempDir dir;
    DiskUnderTest disk;
    test::LogCapture log;
    std::unique_ptr<HeadlessGame> game;
    PauseWriter* pauseWriter = nullptr;
};

TEST_F(SaveWriterTest, ABurstOfSavesWhileAWriteIsInFlightWritesOnlyTheNewest) {
    Boot();
    disk.Hold();
    SaveHandler::SetInt("Counter", 1, true);
    game->Step();  // hands over 1
    ASSERT_TRUE(disk.WaitUntilHeld());
    for (int i = 2; i <= 12; ++i) {
        SaveHandler::SetInt("Counter", i, false);
        SaveHandler::SaveState();
        game->Step();
    }
    EXPECT_FALSE(SaveHandler::WaitForWrites(0.05))
        << "the frames went on while the disk held the first write";
    disk.Release();
    ASSERT_TRUE(SaveHandler::WaitForWrites(5.0));
    EXPECT_EQ(disk.Completed(), (std::vector<int>{1, 12}))
        << "each snapshot handed over replaces the one still waiting";
    EXPECT_EQ(CounterOnDisk(Main()), 12);
    EXPECT_FALSE(SaveHandler::writesFailing());
}

TEST_F(SaveWriterTest, WithEveryFifthWriteFailingNothingIsLostBeyondTheLastCompletedSave) {
    disk.failEvery = 5;
    Boot();
    std::optional<int> previous;
    for (int frame = 1; frame <= 160; ++frame) {
        // A change every frame, most of them quick saves; the writer gets time to finish
        // only every fourth frame, so snapshots also replace each other while one is written.
        SaveHandler::SetInt("Counter", frame, frame % 3 != 0);
        game->Step();
        if (frame % 4 == 0) {
            ASSERT_TRUE(SaveHandler::WaitForWrites(5.0));
        }
        std::optional<int> now = CounterOnDisk(Main());
        if (previous) {
            ASSERT_TRUE(now.has_value()) << "frame " << frame << ": the save file went away";
            ASSERT_GE(*now, *previous) << "frame " << frame << ": the file went back";
        }
        previous = now;
    }
    ASSERT_TRUE(SaveHandler::WaitForWrites(5.0));
    EXPECT_GE(disk.failures(), 6) << "attempts: " << disk.attempts();
    EXPECT_TRUE(log.Contains("could not write " + Main().string())) << Logs();
    EXPECT_TRUE(log.Contains("is written again")) << Logs();

    const std::vector<int> completed = disk.Completed();
    for (size_t i = 1; i < completed.size(); ++i)
        EXPECT_LT(completed[i - 1], completed[i]) << "completed write " << i;
    game.reset();  // the final write, which may itself be a fifth one
    const std::vector<int> all = disk.Completed();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(CounterOnDisk(Main()), all.back()) << "the file is the last completed save";
    if (!SaveHandler::writesFailing()) {
        EXPECT_EQ(all.back(), 160) << "a final write that succeeded holds the last change";
    }

    SaveHandler::ResetForTests();
    SaveHandler::SetFileSystem(&disk);
    disk.failEvery = 0;
    Boot();
    EXPECT_EQ(SaveHandler::GetSavedInt("Counter", -1), all.back());
    EXPECT_FALSE(log.Contains("damaged")) << Logs();
}

struct WaitCase {
    const char* name;
    Writer writer;
    bool quit;  // else going to the background
};

class SaveWaitTest : public SaveWriterTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(SaveWaitTest, WaitsForTheWriteInFlightBeforeGoingOn) {
    const WaitCase& c = GetParam();
    Boot(c.writer);
    disk.slowFlush = std::chrono::milliseconds(300);
    SaveHandler::SetInt("Counter", 7, true);
    game->Step();  // the slow write is in flight now
    if (pauseWriter) pauseWriter->value = 8;
    if (c.quit)
        game.reset();
    else
        game->Pause();
    const int expected = pauseWriter && !c.quit ? 8 : 7;
    EXPECT_EQ(CounterOnDisk(Main()), expected)
        << "written before the " << (c.quit ? "quit" : "pause") << " went on";
    EXPECT_FALSE(log.Contains("still being written")) << Logs();
    EXPECT_FALSE(SaveHandler::writesFailing());
}

INSTANTIATE_TEST_SUITE_P(Save, SaveWaitTest,
                         ::testing::Values(WaitCase{"Quit", Writer::None, true},
                                           WaitCase{"Pause", Writer::None, false},
                                           WaitCase{"PauseWithTheGameWritingBeforeTheStoreHears",
                                                    Writer::BeforeTheStore, false},
                                           WaitCase{"PauseWithTheGameWritingAfterTheStoreHears",
                                                    Writer::AfterTheStore, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveWriterTest, AWriteStuckPastTheBoundIsLoggedAndTheQuitGoesOn) {
    Boot();
    SaveHandler::SetWriteWaitSeconds(0.2);
    disk.Hold();
    SaveHandler::SetInt("Counter", 3, true);
    game->Step();
    auto start = SteadyClock::now();
    game.reset();
    double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    EXPECT_LT(seconds, 2.0) << "the quit waited for a disk that hangs";
    EXPECT_TRUE(log.Contains("still being written after")) << Logs();
    EXPECT_TRUE(SaveHandler::writesFailing())
        << "a run whose last save is not known to be written must not end as if it were";
    disk.Release();
}

}  // namespace
}  // namespace km
