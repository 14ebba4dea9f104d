#pragma once
// The append-only journal the analytics, attribution and social services write on this
// platform: one JSON object a line, {"service", "event", "parameters", "time"}, in the save
// folder. At kRotateBytes the file moves to ".1" (".1" to ".2", and so on), keeping
// kKeptFiles files in all, so it never grows without bound.
//
// It is written with the store's care: only a regular file of the player's is appended to
// (a link, a folder, a pipe under its name is never followed or written; the journal is
// left alone for the run, with one log line), a new file is made 0600, and a failed write
// is logged once and never stops the game. A journal whose last line is damaged (a crash in
// the middle of a line, a hand edit) is not appended to: it is rotated away and a new file
// starts, so every line of the current file stays whole.
//
// Nothing is created until the first Append: a journal that is never written to never
// exists. Main thread only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace km {

class EventJournal {
public:
    static constexpr std::string_view kFileName = "analytics.jsonl";
    static constexpr uint64_t kRotateBytes = uint64_t{1} << 20;
    static constexpr int kKeptFiles = 3;  // the current file and two rotated ones

    explicit EventJournal(std::filesystem::path folder);

    // Appends one line. False when nothing was written (the journal is refused for the run,
    // or the write failed); the reason was logged, once.
    bool Append(std::string_view service, std::string_view event, const nlohmann::json& parameters);

    // Whether the folder is, or can be made, a folder of the player's that accepts files.
    // Makes the folder (private) when it is missing; creates no file.
    bool FolderUsable(std::string& why) const;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path Path() const { return folder_ / std::string(kFileName); }
    // The n-th rotated file: ".1" is the newest.
    std::filesystem::path RotatedPath(int n) const;

    // Turns the rotation size down for tests.
    void SetRotateBytes(uint64_t bytes) { rotateBytes_ = bytes; }

private:
    bool AppendLine(const std::string& line);
    // Opens the current file for appending, checked; -1 when refused. `size` is its length.
    int OpenChecked(uint64_t& size, bool& damagedTail);
    bool Rotate();
    void Fail(const std::string& why);

    std::filesystem::path folder_;
    uint64_t rotateBytes_ = kRotateBytes;
    bool refused_ = false;   // the journal's name holds something that is not ours to write
    bool reported_ = false;  // a failure has been logged
    // The file as this journal last left it, which needs no check of its last line.
    uint64_t lastInode_ = 0, lastSize_ = 0;
};

}  // namespace km
