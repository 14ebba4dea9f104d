#include "core/SaveWriter.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "core/SaveFormat.h"
#include "core/SaveTable.h"

namespace km {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The writer thread's nice value: the lowest priority, since its work is mostly waiting for
// the disk and a quit waits for it anyway.
constexpr int kWriterNice = 19;

// How long the destructor lets a busy thread finish before leaving it to itself.
constexpr double kStopGraceSeconds = 1.0;

struct Work {
    SaveWriter::Job job = SaveWriter::Job::Main;
    uint64_t ticket = 0;
    std::string path;   // Main: the file; Backup: the main file to copy
    std::string other;  // Main: the plain text; Backup: the backup file
};

double SecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

}  // namespace

// Everything the thread uses, owned jointly by the writer and the thread, so a thread left
// to finish after the writer is gone still has it.
struct SaveWriter::Shared {
    ISaveFileSystem* fs = nullptr;
    mutable std::mutex mutex;
    std::condition_variable wake;  // work arrived, or stop
    std::condition_variable done;  // the thread went idle
    std::deque<Work> queue;
    bool busy = false;  // a piece of work is in flight
    bool stop = false;
    uint64_t lastTicket = 0;
    std::vector<Outcome> outcomes;

    bool Idle() const { return queue.empty() && !busy; }

    Outcome Run(const Work& w) {
        auto start = SteadyClock::now();
        Outcome o;
        o.job = w.job;
        o.ticket = w.ticket;
        if (w.job == Job::Main) {
            o.path = w.path;
            std::vector<uint8_t> bytes = SaveFormat::Scramble(w.other);
            o.failure = WriteFileAtomically(*fs, w.path, bytes);
        } else {
            o.path = w.other;
            CopyBackup(w.path, w.other, o);
        }
        o.seconds = SecondsSince(start);
        return o;
    }

    void CopyBackup(const std::string& mainPath, const std::string& bakPath, Outcome& o) {
        std::vector<uint8_t> bytes;
        uint32_t mode = 0;
        if (auto ec = fs->Read(mainPath, bytes, mode)) {
            o.skipped = "cannot read " + mainPath + ": " + ec.message();
            return;
        }
        SaveTables scratch;
        if (SaveFormat::Parse(SaveFormat::Unscramble(bytes), scratch).outcome !=
            SaveFormat::Outcome::Clean) {
            o.skipped = mainPath + " does not read cleanly";
            return;
        }
        o.failure = WriteFileAtomically(*fs, bakPath, bytes);
    }

    void Loop() {
        // Below the frame thread: woken on the frame thread's core, the writer would otherwise
        // take it over for its scrambling and system calls before it blocks on the disk.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWriterNice);
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || !queue.empty(); });
            if (queue.empty()) return;  // stopped with nothing left to do
            Work w = std::move(queue.front());
            queue.pop_front();
            busy = true;
            lock.unlock();
            Outcome o = Run(w);
            lock.lock();
            busy = false;
            outcomes.push_back(std::move(o));
            if (Idle()) done.notify_all();
        }
    }
};

SaveWriter::SaveWriter(ISaveFileSystem& fs) : shared_(std::make_shared<Shared>()) {
    shared_->fs = &fs;
    std::thread([s = shared_] { s->Loop(); }).detach();
}

SaveWriter::~SaveWriter() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    // The thread is detached from the start, so there is nothing to join: the shared state
    // lives as long as the thread does. Waiting here only keeps a normal quit from cutting a
    // write short when the process exits right after.
    WaitIdle(kStopGraceSeconds);
}

uint64_t SaveWriter::WriteMain(std::string path, std::string plain) {
    uint64_t ticket;
    {
        std::lock_guard lock(shared_->mutex);
        ticket = ++shared_->lastTicket;
        // A snapshot not started yet is stale now; its place in the order is kept, so a
        // backup copy asked for after it still follows the newer text.
        auto waiting = std::find_if(shared_->queue.begin(), shared_->queue.end(),
                                    [](const Work& w) { return w.job == Job::Main; });
        Work w{Job::Main, ticket, std::move(path), std::move(plain)};
        if (waiting != shared_->queue.end())
            *waiting = std::move(w);
        else
            shared_->queue.push_back(std::move(w));
    }
    shared_->wake.notify_one();
    return ticket;
}

void SaveWriter::CopyToBackup(std::string mainPath, std::string bakPath) {
    {
        std::lock_guard lock(shared_->mutex);
        // One copy waiting is enough: it reads the main file when it runs.
        for (const Work& w : shared_->queue)
            if (w.job == Job::Backup) return;
        shared_->queue.push_back({Job::Backup, 0, std::move(mainPath), std::move(bakPath)});
    }
    shared_->wake.notify_one();
}

bool SaveWriter::WaitIdle(double seconds) {
    std::unique_lock lock(shared_->mutex);
    return shared_->done.wait_for(lock, std::chrono::duration<double>(seconds),
                                  [&] { return shared_->Idle(); });
}

bool SaveWriter::idle() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->Idle();
}

std::vector<SaveWriter::Outcome> SaveWriter::TakeOutcomes() {
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->outcomes, {});
}

uint64_t SaveWriter::lastTicket() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->lastTicket;
}

}  // namespace km
