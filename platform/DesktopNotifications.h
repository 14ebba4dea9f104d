#pragma once
// Local notifications on a Linux desktop. The schedule is a small JSON file in the save folder
// ("notifications.json"), so the game knows what it scheduled last time; each reminder is
// delivered by a transient systemd user timer that runs `notify-send` at its local date and
// time ("kettlemark-reminder-N"). Where the desktop has no user systemd or no notify-send, the
// schedule is still kept and the service says once in the log that nothing will be delivered.
//
// Every program runs through an ICommandRunner with an argv (never a shell), so tests hand in
// a fake one and never touch the real user's systemd. Texts that reach a unit are checked
// first: systemd expands "$" and "%" in a unit's command line, so a text with them (or with
// control characters) is refused rather than passed on.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/INotificationService.h"

namespace km {

class ICommandRunner {
public:
    virtual ~ICommandRunner() = default;
    // Runs argv[0] (a program name looked up on PATH) with its arguments and no shell; the
    // exit status, or -1 when it could not be started or did not end in time.
    virtual int Run(const std::vector<std::string>& argv) = 0;
    // Whether a program of this name is on PATH and executable.
    virtual bool OnPath(std::string_view program) = 0;
};

// Spawns the program found in an absolute PATH folder (never the working folder) with
// standard input and output on /dev/null, and ends it after timeoutSeconds.
std::unique_ptr<ICommandRunner> CreateProcessRunner(double timeoutSeconds = 5);

// How the schedule file is read and written; the game hands in the store's own file
// operations (no links followed, regular files only, private mode, atomic replace). `write`
// runs on the worker thread and returns why it failed, empty on success.
struct NotificationFileAccess {
    enum class ReadOutcome { Ok, Missing, Refused };
    std::function<ReadOutcome(const std::string& path, std::string& bytes)> read;
    std::function<std::string(const std::string& path, const std::string& bytes)> write;
};

class DesktopNotifications : public INotificationService {
public:
    static constexpr std::string_view kScheduleFileName = "notifications.json";
    static constexpr std::string_view kUnitPrefix = "kettlemark-reminder-";
    static constexpr int kMaxScheduled = 16;

    struct Options {
        std::string scheduleFile;  // full path
        NotificationFileAccess files;
        std::shared_ptr<ICommandRunner> runner;
        // The id given with --from-notification for this launch, empty for an ordinary one.
        std::string launchId;
        // Where the icons named by notifications ("ktm_large") are found as PNGs; empty or
        // missing: the name goes to the notifier as an icon-theme name.
        std::string iconFolder;
        // False: nothing is handed to the desktop (headless runs, screenshots, tests that boot
        // the game); the schedule is still kept.
        bool deliver = true;
        // The timers run on a worker thread, so start-up never waits for systemd; tests turn
        // it off to see every command by the time a call returns.
        bool runOnWorker = true;
    };

    explicit DesktopNotifications(Options options);
    ~DesktopNotifications() override;

    void Initialize(std::vector<NotificationChannel> channels) override;
    std::optional<std::string> OpenedFromNotification() override;
    void CancelAllScheduled() override;
    std::optional<LocalNotification> CreateNotification(const std::string& channelId) override;
    bool Schedule(const LocalNotification& notification) override;

    // Whether the desktop can deliver (user systemd, systemd-run and notify-send); known
    // once the check Initialize starts has run (WaitIdle).
    bool CanDeliver() const { return canDeliver_; }
    const std::vector<LocalNotification>& Scheduled() const { return scheduled_; }
    // Blocks until every command handed to the worker has run.
    void WaitIdle();

    // Texts a unit's command line may carry unchanged.
    static bool SafeForUnit(std::string_view text);
    // "kettlemark-reminder-3" for the id "3"; ids are small whole numbers we gave out.
    static std::string UnitName(std::string_view id);

private:
    void LoadSchedule();
    void SaveSchedule();
    std::vector<std::string> TimerCommand(const LocalNotification& n) const;
    std::string IconArgument(const std::string& icon) const;
    // Runs the job on the worker (or at once without one), in the order handed in.
    void RunLater(std::function<void()> job);
    void WorkerLoop();
    // A log line from whichever thread: the worker's go through the main thread.
    void Report(bool warning, std::string message);

    Options options_;
    std::vector<NotificationChannel> channels_;
    std::vector<LocalNotification> scheduled_;
    // Unit names the file says were scheduled before this launch; cancelled with the rest.
    std::vector<std::string> previousUnits_;
    bool initialized_ = false;
    std::atomic<bool> canDeliver_ = false;
    std::atomic<uint64_t> scheduleVersion_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace km
