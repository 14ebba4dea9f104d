/*
 * Keeps a list of reminders in memory, mirrors it to a JSON file and, where the desktop allows it,
 * turns newly scheduled ones into systemd user timers that run notify-send. Initialize has to come
 * first: it loads the saved list and queues the check that sets canDeliver_. The list is read and
 * changed on the calling thread, while file writes and commands go through RunLater and run one at
 * a time, in order, on the worker. That order lets a cancel followed by new reminders reuse the
 * same unit names.
 */
#include "platform/DesktopNotifications.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/Log.h"
#include "platform/MainThreadQueue.h"

extern char** environ;

namespace km {

namespace {

using Json = nlohmann::json;

// Runs one program at a time and blocks the calling thread until it ends or the timeout passes,
// which is why the service calls it from queued jobs.
class ProcessRunner : public ICommandRunner {
public:
    explicit ProcessRunner(double timeoutSeconds) : timeout_(timeoutSeconds) {}

    int Run(const std::vector<std::string>& argv) override {
        if (argv.empty()) return -1;
        // Started by its full path, found the way OnPath finds it, so what runs is what was
        // checked.
        std::string program = Locate(argv[0]);
        if (program.empty()) return -1;
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        // posix_spawn wants pointers to non-const text. They point into argv's own strings, which
        // outlive the call, and the list must end with a null pointer.
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opened for reading and writing so one loop serves all three descriptors; the child can
        // neither wait for input nor print into the game's output.
        for (int fd : {0, 1, 2})
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        pid_t pid = 0;
        int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // On failure pid names no child, so there is nothing to wait for.
        if (rc != 0) return -1;
        return WaitFor(pid);
    }

    bool OnPath(std::string_view program) override { return !Locate(program).empty(); }

private:
    // The program's file in the first absolute PATH folder that has it. An empty or relative
    // entry would mean the working folder, which is no place to find a system tool.
    static std::string Locate(std::string_view program) {
        const char* path = std::getenv("PATH");
        if (!path || program.empty() || program.find('/') != std::string_view::npos) return {};
        std::string_view rest(path);
        // Takes one folder off the front each turn. With PATH "/usr/bin::bin:/bin" the turns see
        // "/usr/bin", "", "bin" and "/bin", and the middle two are skipped.
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            std::string_view dir = rest.substr(0, colon);
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
            if (dir.empty() || dir.front() != '/') continue;
            std::string candidate = std::string(dir) + "/" + std::string(program);
            struct stat st {};
            // The regular-file test is needed because a folder can pass the X_OK check too.
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        return {};
    }

    int WaitFor(pid_t pid) const {
        // The steady clock keeps the limit right when the wall clock is changed during the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_);
        for (;;) {
            int status = 0;
            pid_t done = waitpid(pid, &status, WNOHANG);
            // A child ended by a signal has no exit status, so it counts as -1, like one that
            // never started.
            if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (done < 0 && errno != EINTR) return -1;
            // Tested after waitpid, so a child that has already ended is reported with its own
            // status even when the time is up.
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid, SIGKILL);
                // A killed child still has to be collected or it stays behind as a zombie; this
                // wait blocks, and is repeated when a signal interrupts it.
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                return -1;
            }
            usleep(5000);
        }
    }

    double timeout_;
};

// systemd's calendar syntax, in local time: "2026-01-06 12:00:00".
std::string CalendarText(DateTime t) {
    DateTime::Civil c = t.ToCivil();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    return text;
}

// Accepts "1" to "16" and refuses "", "0", "07" and "17". A leading zero is refused because ids
// are compared as text and become part of unit names, so each number needs a single spelling. The
// length and digit checks come first, which leaves atoi nothing it could misread or overflow on.
bool IsSmallId(std::string_view id) {
    if (id.empty() || id.size() > 2) return false;
    if (!std::all_of(id.begin(), id.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return false;
    int n = std::atoi(std::string(id).c_str());
    return n >= 1 && n <= DesktopNotifications::kMaxScheduled && id.front() != '0';
}

// "ticks" is the time that FromJson reads back; "at" repeats it for a person looking at the file
// and is not read.
Json ToJson(const LocalNotification& n) {
    return Json{{"id", n.id},
                {"channel", n.channelId},
                {"title", n.title},
                {"body", n.body},
                {"group", n.group},
                {"largeIcon", n.largeIcon},
                {"smallIcon", n.smallIcon},
                {"ticks", n.deliveryTime.ticks},
                {"at", CalendarText(n.deliveryTime)}};
}

// False when the entry lacks a field or has one of the wrong kind.
bool FromJson(const Json& j, LocalNotification& n) {
    if (!j.is_object()) return false;
    auto text = [&j](const char* key, std::string& out) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    auto ticks = j.find("ticks");
    if (ticks == j.end() || !ticks->is_number_integer()) return false;
    n.deliveryTime.ticks = ticks->get<int64_t>();
    // The id is checked as soon as it is read, so an id from an edited file cannot reach a unit
    // name unless it is in range. On false, n may be partly filled and the caller drops it.
    return text("id", n.id) && IsSmallId(n.id) && text("channel", n.channelId) &&
           text("title", n.title) && text("body", n.body) && text("group", n.group) &&
           text("largeIcon", n.largeIcon) && text("smallIcon", n.smallIcon);
}

}  // namespace

std::unique_ptr<ICommandRunner> CreateProcessRunner(double timeoutSeconds) {
    return std::make_unique<ProcessRunner>(timeoutSeconds);
}

DesktopNotifications::DesktopNotifications(Options options) : options_(std::move(options)) {
    if (!options_.runner) options_.runner = CreateProcessRunner();
    // Started in the body, when the mutex, the queue and the flags that WorkerLoop uses are
    // already built.
    if (options_.runOnWorker) worker_ = std::thread([this] { WorkerLoop(); });
}

DesktopNotifications::~DesktopNotifications() {
    if (!worker_.joinable()) return;
    {
        // Set under the mutex so the worker cannot test the flag, miss the wake-up and then sleep
        // for good.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Queued jobs hold this object's address, so the members must stay alive until the worker has
    // run them and returned.
    worker_.join();
}

bool DesktopNotifications::SafeForUnit(std::string_view text) {
    // Read as unsigned so that the bytes of UTF-8 letters, 0x80 and up, pass; as signed values
    // they would be negative and count as control characters.
    for (unsigned char ch : text)
        if (ch < 0x20 || ch == 0x7f || ch == '$' || ch == '%' || ch == '\\') return false;
    return true;
}

std::string DesktopNotifications::UnitName(std::string_view id) {
    return std::string(kUnitPrefix) + std::string(id);
}

void DesktopNotifications::Initialize(std::vector<NotificationChannel> channels) {
    channels_ = std::move(channels);
    // A second call replaces the channels but keeps the list in memory, which may be newer than
    // the file.
    if (!initialized_) LoadSchedule();
    initialized_ = true;
    if (!options_.deliver) {
        canDeliver_ = false;
        Log::Info("notifications: not handed to the desktop in this run; reminders are kept in " +
                  std::string(kScheduleFileName) + " only");
        return;
    }
    std::shared_ptr<ICommandRunner> runner = options_.runner;
    // Queued before any later cancel or schedule command, so those jobs find canDeliver_ settled
    // when they test it. A missing tool ends the check early and systemctl is not run.
    RunLater([this, runner] {
        bool tools = runner->OnPath("systemctl") && runner->OnPath("systemd-run") &&
                     runner->OnPath("notify-send");
        // show-environment answers only when a user manager is there to ask.
        bool manager = tools && runner->Run({"systemctl", "--user", "show-environment"}) == 0;
        canDeliver_ = manager;
        if (!manager)
            Report(false,
                   "notifications: this desktop has no user systemd timers or no notify-send; "
                   "reminders are kept in " +
                       std::string(kScheduleFileName) + " but will not be shown");
    });
}

// Leaves the list empty unless the whole file is good: one bad entry, or a seventeenth, drops all
// of them, so no half-read schedule is kept.
void DesktopNotifications::LoadSchedule() {
    scheduled_.clear();
    if (!options_.files.read || options_.scheduleFile.empty()) return;
    std::string bytes;
    switch (options_.files.read(options_.scheduleFile, bytes)) {
        case NotificationFileAccess::ReadOutcome::Missing:
            return;
        case NotificationFileAccess::ReadOutcome::Refused:
            Log::Warning("notifications: " + options_.scheduleFile +
                         " is not a regular file; a new schedule replaces it");
            return;
        case NotificationFileAccess::ReadOutcome::Ok:
            break;
    }
    // With exceptions turned off, text that is not JSON gives a discarded value, which fails the
    // object test below.
    Json doc = Json::parse(bytes, nullptr, false);
    std::vector<LocalNotification> loaded;
    bool damaged = !doc.is_object() || !doc.contains("scheduled") || !doc["scheduled"].is_array();
    if (!damaged)
        for (const Json& entry : doc["scheduled"]) {
            LocalNotification n;
            if (!FromJson(entry, n) || loaded.size() >= static_cast<size_t>(kMaxScheduled)) {
                damaged = true;
                break;
            }
            loaded.push_back(std::move(n));
        }
    if (damaged) {
        Log::Warning("notifications: the schedule in " + options_.scheduleFile +
                     " is damaged; it is rebuilt");
        return;
    }
    scheduled_ = std::move(loaded);
}

// The write waits its turn on the worker with the commands, so the frame never waits for the
// disk; of several writes queued in a row only the newest is made.
void DesktopNotifications::SaveSchedule() {
    if (!options_.files.write || options_.scheduleFile.empty()) return;
    Json list = Json::array();
    for (const LocalNotification& n : scheduled_) list.push_back(ToJson(n));
    Json doc{{"version", 1}, {"scheduled", std::move(list)}};
    // Numbers this snapshot. If a cancel and two schedules queue versions 1, 2 and 3 before the
    // worker gets to them, the first two jobs see 3 and return, and only the last writes. The
    // bytes are made here, so the worker does not touch scheduled_.
    const uint64_t version = ++scheduleVersion_;
    RunLater([this, version, bytes = doc.dump(2) + "\n"] {
        if (version != scheduleVersion_) return;
        if (std::string error = options_.files.write(options_.scheduleFile, bytes); !error.empty())
            Report(true, "notifications: cannot write " + options_.scheduleFile + ": " + error);
    });
}

// Compares the launch id with the list loaded from the file, so it must be called after Initialize
// and before CancelAllScheduled empties that list.
std::optional<std::string> DesktopNotifications::OpenedFromNotification() {
    const std::string& id = options_.launchId;
    if (id.empty()) return std::nullopt;
    bool known =
        IsSmallId(id) && std::any_of(scheduled_.begin(), scheduled_.end(),
                                     [&id](const LocalNotification& n) { return n.id == id; });
    if (!known) {
        // The id came from the command line; only one of ours counts.
        Log::Warning(
            "notifications: launched for a reminder this game did not schedule; "
            "taken as an ordinary launch");
        return std::nullopt;
    }
    return id;
}

void DesktopNotifications::CancelAllScheduled() {
    scheduled_.clear();
    SaveSchedule();
    std::shared_ptr<ICommandRunner> runner = options_.runner;
    RunLater([this, runner] {
        // Tested inside the job and not at the call, because the check queued by Initialize may
        // not have run yet when the call is made.
        if (!canDeliver_) return;
        // systemctl matches the patterns itself against the loaded units: every reminder
        // timer goes, whatever the file said, and a failed one no longer holds its name.
        std::string pattern = std::string(kUnitPrefix) + "*";
        runner->Run({"systemctl", "--user", "stop", pattern + ".timer", pattern + ".service"});
        runner->Run({"systemctl", "--user", "reset-failed", pattern});
    });
}

// Gives a blank reminder the lowest free id: with 1, 2 and 4 scheduled it gets "3". Nothing is
// reserved until Schedule is called, so two calls in a row return the same id. An unknown channel
// or sixteen taken ids give nullopt.
std::optional<LocalNotification> DesktopNotifications::CreateNotification(
    const std::string& channelId) {
    bool knownChannel =
        std::any_of(channels_.begin(), channels_.end(),
                    [&](const NotificationChannel& c) { return c.id == channelId; });
    if (!knownChannel) return std::nullopt;
    for (int n = 1; n <= kMaxScheduled; ++n) {
        std::string id = std::to_string(n);
        bool taken = std::any_of(scheduled_.begin(), scheduled_.end(),
                                 [&id](const LocalNotification& s) { return s.id == id; });
        if (taken) continue;
        LocalNotification blank;
        blank.id = id;
        blank.channelId = channelId;
        return blank;
    }
    return std::nullopt;
}

// Each element reaches the program as one argument, so spaces and quotes in a title need no
// escaping. The texts must have passed SafeForUnit, which Schedule sees to. --collect lets systemd
// unload the unit even after a failure, which frees its name for the next reminder.
std::vector<std::string> DesktopNotifications::TimerCommand(const LocalNotification& n) const {
    std::vector<std::string> argv = {"systemd-run",
                                     "--user",
                                     "--quiet",
                                     "--collect",
                                     "--unit=" + UnitName(n.id),
                                     "--description=Kettlemark reminder",
                                     "--on-calendar=" + CalendarText(n.deliveryTime),
                                     "notify-send",
                                     "--app-name=" + n.group};
    if (std::string icon = IconArgument(n.largeIcon); !icon.empty())
        argv.push_back("--icon=" + icon);
    // "--" ends notify-send's options, so a title starting with a dash stays a title.
    argv.insert(argv.end(), {"--", n.title, n.body});
    return argv;
}

// With the folder "/data/icons", "ktm_large" becomes "/data/icons/ktm_large.png" if that file
// exists; otherwise the bare name is returned.
std::string DesktopNotifications::IconArgument(const std::string& icon) const {
    if (icon.empty() || options_.iconFolder.empty()) return icon;
    std::string file = options_.iconFolder + "/" + icon + ".png";
    struct stat st {};
    // The data folder's path is the player's; one a unit could not carry leaves the icon out.
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return icon;
    return SafeForUnit(file) ? file : icon;
}

// True means the reminder is in the list and its jobs are handed on, not that systemd took the
// timer; a failure there shows up only in the log.
bool DesktopNotifications::Schedule(const LocalNotification& n) {
    if (!IsSmallId(n.id)) {
        Log::Warning("notifications: a reminder without an id of ours was not scheduled");
        return false;
    }
    // Checked before the list changes, so a refused reminder leaves the schedule as it was. These
    // are the caller's texts that go into the command; channelId and smallIcon go only to the
    // file.
    for (const std::string* text : {&n.title, &n.body, &n.group, &n.largeIcon})
        if (!SafeForUnit(*text)) {
            Log::Warning("notifications: reminder " + n.id +
                         " has a text a timer cannot carry ($, %, \\ or a control character); "
                         "not scheduled");
            return false;
        }
    // An entry with the same id is replaced, which keeps ids unique and the list within
    // kMaxScheduled.
    std::erase_if(scheduled_, [&n](const LocalNotification& s) { return s.id == n.id; });
    scheduled_.push_back(n);
    SaveSchedule();
    std::shared_ptr<ICommandRunner> runner = options_.runner;
    // Built now from the caller's reminder, so the job owns its arguments and needs neither n nor
    // scheduled_ later.
    std::vector<std::string> argv = TimerCommand(n);
    std::string unit = UnitName(n.id);
    RunLater([this, runner, argv = std::move(argv), unit] {
        if (!canDeliver_) return;
        if (int status = runner->Run(argv); status != 0)
            Report(true, "notifications: systemd-run could not schedule " + unit + " (status " +
                             std::to_string(status) + ")");
    });
    return true;
}

void DesktopNotifications::RunLater(std::function<void()> job) {
    if (!worker_.joinable()) {
        job();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void DesktopNotifications::WaitIdle() {
    if (!worker_.joinable()) return;
    std::unique_lock lock(mutex_);
    // The queue alone is not enough: a job is taken off it before it runs, and busy_ covers that
    // time. A job must not call this, as it would wait for itself.
    idle_.wait(lock, [this] { return pending_.empty() && !busy_; });
}

void DesktopNotifications::WorkerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Waiting releases the mutex and returns with it held, so the queue is only touched under
        // the lock.
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        // Jobs handed in before the end still run: a reschedule cut off at quit would leave
        // the old timers cancelled and no new ones.
        if (pending_.empty()) return;
        std::function<void()> job = std::move(pending_.front());
        pending_.pop_front();
        busy_ = true;
        // Released while the job runs, so the main thread can queue more work without waiting for
        // a slow command.
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        if (pending_.empty()) idle_.notify_all();
    }
}

void DesktopNotifications::Report(bool warning, std::string message) {
    if (worker_.joinable() && std::this_thread::get_id() == worker_.get_id()) {
        // The posted function carries its own message and no pointer to the service, so it can
        // still run after the service is gone.
        MainThreadQueue::Main().Post([warning, message = std::move(message)] {
            warning ? Log::Warning(message) : Log::Info(message);
        });
        return;
    }
    warning ? Log::Warning(message) : Log::Info(message);
}

}  // namespace km
