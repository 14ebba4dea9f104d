// The kettlemark binary as a player's shell runs it: real processes, real signals, real files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace km {
namespace {

namespace fs = std::filesystem;

// Starts the game binary as a child process, steers it with signals, limits, pipes and prepared
// folders, and judges it by how it ended, what it printed and what it left on disk. A Game forks
// and execs on construction, and its Wait turns the end of the process into an Exit. Tests that
// must catch the game in the middle of a run first poll for its folder lock, since a signal sent
// too early would meet a process that is not set up yet. Each test has a temporary folder of its
// own, with the captured error output kept outside the data folder so that it does not disturb the
// listings.
struct Exit {
    bool exited = false;  // false: ended by a signal (or still running at the timeout)
    int code = -1;        // the exit code, or the signal
    // What the process wrote to its error file, or a note about the timeout. It stays empty when
    // the test has sent standard error into a pipe.
    std::string err;
};

// A running kettlemark. Standard error goes to a file; `inChild` runs between fork and exec.
class Game {
public:
    Game(const std::vector<std::string>& args, const fs::path& errFile,
         const std::function<void()>& inChild = {})
        : errFile_(errFile) {
        // The binary's path comes first because it serves both as the file to execute and as
        // argv[0].
        std::vector<std::string> all{KETTLEMARK_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            // Truncated at each start, so runs that share one error file leave only the last run's
            // text. Two games alive at once need separate files.
            int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(err, STDERR_FILENO);
            ::dup2(null, STDOUT_FILENO);
            // Runs after the redirections, so a test can replace them with its own pipe.
            // Environment and resource limits set here carry over the exec and leave the test
            // process untouched.
            if (inChild) inChild();
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            // execv needs the closing null pointer and returns only on failure. The child then
            // leaves through _exit with 127, which skips the exit handlers and buffered output it
            // copied from the test process.
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Game() {
        // Cleans up when a test stops early or a wait timed out. The pid check matters because
        // kill with -1, the value after a failed fork, would signal every process the user may
        // signal; done_ keeps a reaped pid, which the system may hand out again, from being
        // killed.
        if (pid_ > 0 && !done_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Only sends the signal and returns at once; it must come before a successful Wait, after
    // which the pid is no longer ours.
    void Signal(int sig) { ::kill(pid_, sig); }
    Exit Wait(double seconds = 60) {
        Exit e;
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child has not ended. A child stopped by
        // SIGSTOP counts as running here too, because stops are not asked for.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                e.err = "still running after " + std::to_string(seconds) + " s";
                // done_ stays false, so the destructor still kills the process. The caller sees
                // exited false with code -1, which no real signal has.
                return e;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        done_ = true;
        e.exited = WIFEXITED(status);
        // An exit with status 3 gives exited true and code 3; a death by SIGKILL gives exited
        // false and code 9.
        e.code = e.exited ? WEXITSTATUS(status) : WTERMSIG(status);
        // Read only after the process has ended, so its output is complete.
        e.err = test::ReadFile(errFile_);
        return e;
    }

private:
    pid_t pid_ = -1;
    bool done_ = false;
    fs::path errFile_;
};

Exit RunGame(const std::vector<std::string>& args, const fs::path& errFile,
             const std::function<void()>& inChild = {}) {
    // The temporary Game lives until the end of this statement, so a run that outlasts the default
    // 60 seconds is killed before the result reaches the caller.
    return Game(args, errFile, inChild).Wait();
}

// Whether some process holds the folder's lock: our own attempt is refused while it does.
bool LockHeldElsewhere(const fs::path& folder) {
    // Opened without O_CREAT, so probing leaves no lock file behind, and a missing file counts as
    // not held. O_CLOEXEC keeps the descriptor out of any game started meanwhile.
    int fd = ::open((folder / "kettlemark.lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A separate open has its own claim under flock, so a lock held by another process refuses it
    // with EWOULDBLOCK. If the attempt succeeds, closing the descriptor gives the lock straight
    // back.
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Waits until the game runs on `folder`: it holds the lock and has written its save.
bool WaitUntilRunning(const fs::path& folder, double seconds = 30) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        // Neither sign is enough alone: the lock is taken before the save is written, and a save
        // can be left over from an earlier run.
        if (LockHeldElsewhere(folder) && fs::exists(folder / "save.txt")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A game that died at the start also ends up here, after the full wait, which is why callers
    // print its error output.
    return false;
}

// Sorted because directory iteration has no fixed order and the lists are compared with each
// other. A missing folder makes the iterator throw, which fails the test.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool HasTemporaries(const fs::path& folder) {
    for (const auto& n : Names(folder))
        if (n.find(".tmp") != std::string::npos) return true;
    return false;
}

// Gives for example "exit 0" or "signal 15" with the error output below it; a timeout reads
// "signal -1" followed by its note.
std::string Describe(const Exit& e) {
    return (e.exited ? "exit " : "signal ") + std::to_string(e.code) + "\n" + e.err;
}

class GameProcessTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Only a path at first: the folder is not created here, so the game has to make it. dir must
    // stay declared above, since both paths are built from it.
    fs::path data = dir / "data";
    fs::path err = dir / "stderr.txt";
};

// ---- signals ----

struct SignalCase {
    const char* name;
    int signal;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class GameSignalTest : public GameProcessTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(GameSignalTest, EndsTheGameThroughANormalQuitThatWritesTheSave) {
    Game game({"--headless", "--data-dir", data.string(), "--seed", "3"}, err);
    ASSERT_TRUE(WaitUntilRunning(data)) << test::ReadFile(err);
    game.Signal(GetParam().signal);
    Exit e = game.Wait();
    // Each of these signals kills a process by default, which would show as exited false; a plain
    // exit with 0 means the game caught it and quit by itself.
    EXPECT_TRUE(e.exited && e.code == 0) << Describe(e);
    EXPECT_FALSE(HasTemporaries(data));
    EXPECT_FALSE(LockHeldElsewhere(data)) << "the lock ends with the process";
}

INSTANTIATE_TEST_SUITE_P(Process, GameSignalTest,
                         ::testing::Values(SignalCase{"Terminate", SIGTERM},
                                           SignalCase{"Interrupt", SIGINT},
                                           SignalCase{"HangUp", SIGHUP},
                                           SignalCase{"Quit", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameProcessTest, ATerminateWhileTheWindowOpensStillEndsTheGameNormally) {
    // SDL's dummy video driver opens a window anywhere. The game is stopped as soon as it holds
    // its folder (long before its window is open), told to end, and let go.
    Game game({"--scene", "main", "--data-dir", data.string()}, err, [] {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    });
    // Polls every 200 microseconds, far more often than WaitUntilRunning, and does not wait for
    // the save, as the moment to catch lies before the window opens.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!LockHeldElsewhere(data) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    game.Signal(SIGSTOP);
    // A stopped process does not act on SIGTERM; the signal stays pending and is delivered when
    // SIGCONT lets it run, so it arrives at the point where the game was halted.
    game.Signal(SIGTERM);
    game.Signal(SIGCONT);
    Exit e = game.Wait(30);
    EXPECT_TRUE(e.exited && e.code == 0) << Describe(e);
    EXPECT_TRUE(fs::exists(data / "save.txt")) << "the quit writes the save";
}

TEST_F(GameProcessTest, AClosedPipeOnItsOutputIsAWriteErrorNotADeath) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // as `kettlemark 2>&1 | head -1` once head has its line
    // With no reader left, a write to the pipe raises SIGPIPE, which kills by default and would
    // show here as signal 13.
    Exit e = RunGame({"--headless", "--data-dir", data.string(), "--run", "2"}, err, [&] {
        ::dup2(fds[1], STDERR_FILENO);
        ::dup2(fds[1], STDOUT_FILENO);
    });
    ::close(fds[1]);
    EXPECT_TRUE(e.exited && e.code == 0) << Describe(e);
    EXPECT_TRUE(fs::exists(data / "save.txt"));
}

TEST_F(GameProcessTest, AFileSizeLimitFailsTheWriteLeavesNoTemporaryFileAndExitsNonZero) {
    // The limit covers a file on standard error too, so the messages come through a pipe.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Game game({"--headless", "--data-dir", data.string(), "--run", "3"}, err, [&] {
        ::dup2(fds[1], STDERR_FILENO);
        rlimit limit{10, 10};  // smaller than any save
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    ::close(fds[1]);
    std::string messages;
    char buf[4096];
    // read returns 0 once every write end is closed, so the test's own copy had to be closed
    // first. Draining before the wait also keeps a full pipe from blocking the game.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        messages.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    Exit e = game.Wait();
    // Writing past the limit raises SIGXFSZ, which ends a process by default; exit code 1 shows
    // that the game lived on to report the failed write.
    EXPECT_TRUE(e.exited && e.code == 1) << Describe(e) << messages;
    EXPECT_NE(messages.find("could not be saved"), std::string::npos) << messages;
    EXPECT_FALSE(HasTemporaries(data)) << testing::PrintToString(Names(data));
    EXPECT_FALSE(fs::exists(data / "save.txt"));
}

// ---- one game per folder ----

// Every name in the folder with the bytes of the regular files.
std::vector<std::pair<std::string, std::string>> Snapshot(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> all;
    // Anything that is not a regular file is recorded by name with empty contents, and sorted
    // names let two snapshots be compared directly.
    for (const auto& n : Names(folder))
        all.emplace_back(n, fs::is_regular_file(folder / n) ? test::ReadFile(folder / n) : "");
    return all;
}

TEST_F(GameProcessTest, ASecondGameOnTheSameFolderSaysSoAndTouchesNothing) {
    Game first({"--headless", "--data-dir", data.string()}, err);
    ASSERT_TRUE(WaitUntilRunning(data)) << test::ReadFile(err);
    first.Signal(SIGSTOP);  // holds the lock, writes nothing meanwhile
    const auto before = Snapshot(data);
    // Uses its own error file, because starting with the shared one would truncate what the first
    // game has written.
    Exit second =
        RunGame({"--headless", "--data-dir", data.string(), "--run", "1"}, dir / "second.txt");
    EXPECT_TRUE(second.exited && second.code == 3) << Describe(second);
    EXPECT_NE(second.err.find("already running with the data folder " + data.string()),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.err.find("store:"), std::string::npos)
        << "the second game must not open the save";
    EXPECT_EQ(Snapshot(data), before);
    // Must be sent as well as SIGTERM, or the first game would stay stopped and the wait would
    // time out.
    first.Signal(SIGCONT);
    first.Signal(SIGTERM);
    Exit e = first.Wait();
    EXPECT_TRUE(e.exited && e.code == 0) << Describe(e);
    Exit third =
        RunGame({"--headless", "--data-dir", data.string(), "--run", "1"}, dir / "third.txt");
    EXPECT_TRUE(third.exited && third.code == 0)
        << "the lock is free once the first has ended: " << Describe(third);
}

// ---- the data folder ----

struct FolderCase {
    const char* name;
    // Prepares the folder the game is pointed at, given a fresh temporary folder.
    std::function<fs::path(const fs::path&)> make;
    // The expected exit code: 2 for a refused folder, 1 when the game ran but could not save, 0
    // for a normal run.
    int code;
    const char* errPiece;
    bool needsRoot = false;
};
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class GameFolderTest : public GameProcessTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(GameFolderTest, IsUsedOnlyWhenItIsThePlayersOwn) {
    const auto& c = GetParam();
    // Checked before make runs, because that case's preparation needs root to change the owner.
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    data = c.make(dir.path());
    Exit e = RunGame({"--headless", "--data-dir", data.string(), "--run", "1"}, err);
    EXPECT_TRUE(e.exited && e.code == c.code) << Describe(e);
    EXPECT_NE(e.err.find(c.errPiece), std::string::npos) << e.err;
    // A refused folder must be left as it was, with neither a save nor a lock file. Where the path
    // is itself a file, both lookups simply find nothing.
    if (c.code == 2) {
        EXPECT_FALSE(fs::exists(data / "save.txt"));
        EXPECT_FALSE(fs::exists(data / "kettlemark.lock"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Process, GameFolderTest,
    ::testing::Values(FolderCase{"WritableByEveryone",
                                 [](const fs::path& t) {
                                     fs::create_directory(t / "d");
                                     // Set separately because create_directory applies the
                                     // process's umask, which usually removes write access for
                                     // others.
                                     fs::permissions(t / "d", fs::perms::all);
                                     return t / "d";
                                 },
                                 2, "writable by every user"},
                      FolderCase{"WritableByEveryoneWithTheStickyBit",
                                 [](const fs::path& t) {
                                     fs::create_directory(t / "d");
                                     // The same open permissions plus the sticky bit, under which
                                     // users cannot delete or rename each other's files, as in
                                     // /tmp; this folder is accepted.
                                     fs::permissions(t / "d",
                                                     fs::perms::all | fs::perms::sticky_bit);
                                     return t / "d";
                                 },
                                 0, "store: saving to"},
                      FolderCase{"OwnedByAnotherUser",
                                 [](const fs::path& t) {
                                     fs::create_directory(t / "d");
                                     EXPECT_EQ(::chown((t / "d").c_str(), 65534, 65534), 0);
                                     return t / "d";
                                 },
                                 2, "belongs to another user", true},
                      FolderCase{"AFileNotAFolder",
                                 [](const fs::path& t) {
                                     test::WriteFile(t / "d", "x");
                                     return t / "d";
                                 },
                                 2, "is not a folder"},
                      FolderCase{"UnderAFileSoNothingCanBeSaved",
                                 [](const fs::path& t) {
                                     test::WriteFile(t / "file", "");
                                     // A folder cannot be made below a regular file, so the game
                                     // runs and fails only at saving: code 1, not 2.
                                     return t / "file" / "d";
                                 },
                                 1, "progress of this run could not be saved"},
                      FolderCase{"Fresh", [](const fs::path& t) { return t / "new" / "d"; }, 0,
                                 "store: saving to"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameProcessTest, AFreshFolderIsReadableByThePlayerOnly) {
    Exit e = RunGame({"--headless", "--data-dir", data.string(), "--run", "2"}, err);
    ASSERT_TRUE(e.exited && e.code == 0) << Describe(e);
    // Masking with perms::all keeps the nine read, write and execute bits, so a set-group bit
    // inherited from the parent folder does not matter. Expected are 0700 here and 0600 for the
    // save.
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(data / "save.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// ---- screenshots ----

TEST_F(GameProcessTest, AScreenshotNeverWritesTheSaveAndAFailedPngExitsNonZero) {
    Exit played = RunGame(
        {"--headless", "--scene", "battle", "--data-dir", data.string(), "--run", "3"}, err);
    ASSERT_TRUE(played.exited && played.code == 0) << Describe(played);
    // The bytes and the list of names are the baseline for both screenshot runs, so a rewritten
    // save and a stray new file would each be noticed.
    const std::string save = test::ReadFile(data / "save.txt");
    const std::vector<std::string> names = Names(data);

    Exit shot = RunGame({"--scene", "battle", "--data-dir", data.string(), "--screenshot",
                         (dir / "a.png").string(), "--at", "3"},
                        err);
    EXPECT_TRUE(shot.exited && shot.code == 0) << Describe(shot);
    EXPECT_TRUE(fs::exists(dir / "a.png"));
    EXPECT_EQ(test::ReadFile(data / "save.txt"), save) << "no session counted, no gold earned";
    EXPECT_EQ(Names(data), names);

    // /dev/full can be opened, but every write to it fails with "no space left", so the error
    // comes while the picture is being written.
    Exit full = RunGame(
        {"--scene", "battle", "--data-dir", data.string(), "--screenshot", "/dev/full"}, err);
    EXPECT_TRUE(full.exited && full.code == 1) << Describe(full);
    EXPECT_NE(full.err.find("cannot write the screenshot to /dev/full"), std::string::npos)
        << full.err;
    EXPECT_EQ(test::ReadFile(data / "save.txt"), save);
}

}  // namespace
}  // namespace km
