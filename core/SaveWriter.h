#pragma once
// The store's writer thread. The main thread composes the save's plain text and hands it
// over; this thread scrambles it and replaces the file (temporary file, flush, rename, folder
// flush) and copies the main file over the backup, so no frame waits for the disk.
//
// Only the newest snapshot matters: one handed over while another waits replaces it, and the
// one in flight is always finished first. Work runs in the order it was handed over, so a
// backup copy asked for after a snapshot copies that snapshot.
//
// The thread never logs and never touches the store's tables: what became of each piece of
// work is collected on the main thread (TakeOutcomes), which reports it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/SaveFileSystem.h"

namespace km {

class SaveWriter {
public:
    enum class Job { Main, Backup };

    struct Outcome {
        Job job = Job::Main;
        uint64_t ticket = 0;  // the snapshot's number, for Job::Main
        std::string path;     // the file written
        FileWriteError failure;
        // Job::Backup only: why nothing was copied, before any write was tried (the main
        // file cannot be read or does not read cleanly). Empty otherwise.
        std::string skipped;
        double seconds = 0;  // time this thread spent on it
    };

    // The file system is not owned and must outlive the thread.
    explicit SaveWriter(ISaveFileSystem& fs);
    // Ends the thread once the work in hand is done. A thread still busy after a short grace
    // (a disk that hangs) is left to finish on its own, so quitting never hangs on it.
    ~SaveWriter();
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    // Hands over the whole plain text for `path`. Returns its ticket (counting from 1).
    uint64_t WriteMain(std::string path, std::string plain);
    // After everything handed over so far, copies `mainPath` over `bakPath` if it reads
    // cleanly, so a damaged main file never replaces a good backup.
    void CopyToBackup(std::string mainPath, std::string bakPath);

    // Waits until nothing waits and nothing is in flight, for at most `seconds`. True when
    // idle.
    bool WaitIdle(double seconds);
    bool idle() const;
    // What finished since the last call, in the order it finished.
    std::vector<Outcome> TakeOutcomes();
    // The ticket of the last snapshot handed over (0: none).
    uint64_t lastTicket() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace km
