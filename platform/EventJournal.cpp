#include "platform/EventJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/Clock.h"
#include "engine/Log.h"

namespace km {
namespace {

constexpr mode_t kPrivateMode = 0600;
// How far back from the end the last line is looked for: a line is usually far shorter than
// the first probe; the second covers the longest one worth keeping whole.
constexpr off_t kShortProbe = 4 * 1024;
constexpr off_t kLongProbe = 64 * 1024;

std::string ErrnoText() {
    return std::strerror(errno);
}

// Whether the file's last line is whole: it ends with a newline and parses as a JSON object.
// An empty file is whole.
bool TailIsWhole(int fd, uint64_t size, off_t probe) {
    if (size == 0) return true;
    const off_t start = size > static_cast<uint64_t>(probe) ? static_cast<off_t>(size) - probe : 0;
    std::string tail(static_cast<size_t>(static_cast<off_t>(size) - start), '\0');
    size_t got = 0;
    while (got < tail.size()) {
        ssize_t n =
            ::pread(fd, tail.data() + got, tail.size() - got, start + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    if (tail.back() != '\n') return false;
    tail.pop_back();
    const size_t begin = tail.rfind('\n');
    if (begin == std::string::npos && start > 0)  // a line longer than the probe
        return probe < kLongProbe && TailIsWhole(fd, size, kLongProbe);
    const std::string last = tail.substr(begin == std::string::npos ? 0 : begin + 1);
    nlohmann::json parsed = nlohmann::json::parse(last, nullptr, false);
    return !parsed.is_discarded() && parsed.is_object();
}

}  // namespace

EventJournal::EventJournal(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path EventJournal::RotatedPath(int n) const {
    return folder_ / (std::string(kFileName) + "." + std::to_string(n));
}

bool EventJournal::FolderUsable(std::string& why) const {
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0) {
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        if (ec) {
            why = folder_.string() + ": " + ec.message();
            return false;
        }
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ec);
        if (::stat(folder_.c_str(), &st) != 0) {
            why = folder_.string() + ": " + ErrnoText();
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        why = folder_.string() + " is not a folder";
        return false;
    }
    if (::access(folder_.c_str(), W_OK | X_OK) != 0) {
        why = folder_.string() + ": " + ErrnoText();
        return false;
    }
    return true;
}

bool EventJournal::Append(std::string_view service, std::string_view event,
                          const nlohmann::json& parameters) {
    if (refused_) return false;
    nlohmann::json line = {{"service", service},
                           {"event", event},
                           {"parameters", parameters},
                           {"time", Clock::Now().ToInvariantText()}};
    // Replacement keeps a line whole and parseable whatever bytes an event name holds.
    return AppendLine(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void EventJournal::Fail(const std::string& why) {
    if (reported_) return;
    reported_ = true;
    Log::Warning("analytics journal: " + why + "; events are not recorded");
}

int EventJournal::OpenChecked(uint64_t& size, bool& damagedTail) {
    const std::string path = Path().string();
    // No link is followed and a pipe does not block the open; the fstat checks what opened.
    int fd = ::open(path.c_str(),
                    O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    kPrivateMode);
    if (fd < 0) {
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO) {
            refused_ = true;
            Fail(path + " is not a regular file (a link, a folder or a device); it is left alone");
        } else {
            Fail("cannot open " + path + ": " + ErrnoText());
        }
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_nlink != 1) {
        ::close(fd);
        refused_ = true;
        Fail(path + " is not a regular file of this user's; it is left alone");
        return -1;
    }
    size = static_cast<uint64_t>(st.st_size);
    // A file just as this journal left it needs no second look.
    const bool asLeft = st.st_ino == lastInode_ && size == lastSize_;
    damagedTail = !asLeft && !TailIsWhole(fd, size, kShortProbe);
    return fd;
}

bool EventJournal::Rotate() {
    // Oldest first, so no kept file is overwritten before it has moved on. rename replaces a
    // link itself, never what it points to.
    for (int n = kKeptFiles - 1; n >= 1; --n) {
        const std::filesystem::path from = n == 1 ? Path() : RotatedPath(n - 1);
        const std::filesystem::path to = RotatedPath(n);
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0) continue;
        if (::rename(from.c_str(), to.c_str()) != 0) {
            Fail("cannot rotate " + from.string() + ": " + ErrnoText());
            return false;
        }
    }
    return true;
}

bool EventJournal::AppendLine(const std::string& line) {
    uint64_t size = 0;
    bool damaged = false;
    int fd = OpenChecked(size, damaged);
    if (fd < 0) return false;
    if (damaged || (size > 0 && size + line.size() > rotateBytes_)) {
        if (damaged)
            Log::Warning("analytics journal: the last line of " + Path().string() +
                         " is damaged; a new file starts");
        ::close(fd);
        if (!Rotate()) return false;
        fd = OpenChecked(size, damaged);
        if (fd < 0) return false;
    }
    size_t written = 0;
    while (written < line.size()) {
        ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail("cannot write " + Path().string() + ": " + ErrnoText());
            // A part line would damage the file; cut it back to where the line began.
            if (written > 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0)
                Log::Warning("analytics journal: a part line stays in " + Path().string() +
                             "; the next line starts a new file");
            ::close(fd);
            return false;
        }
        written += static_cast<size_t>(n);
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        lastInode_ = st.st_ino;
        lastSize_ = static_cast<uint64_t>(st.st_size);
    }
    ::close(fd);
    return true;
}

}  // namespace km
