// The store's file operations on a POSIX system.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/SaveFileSystem.h"

namespace km {
namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// What lstat says about a name, before anything is opened: a pipe would block the open, a
// device could be read without end.
std::error_code CheckReadable(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return SaveFileError::IsLink;
    if (!S_ISREG(st.st_mode)) return SaveFileError::NotRegular;
    if (static_cast<uint64_t>(st.st_size) > kMaxReadBytes) return SaveFileError::TooLarge;
    return {};
}

class PosixSaveFileSystem final : public ISaveFileSystem {
public:
    std::error_code Read(const std::string& path, std::vector<uint8_t>& out,
                         uint32_t& mode) override {
        out.clear();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return LastError();
        if (auto ec = CheckReadable(st)) return ec;
        // The name may have been swapped since the lstat: no-follow and non-blocking keep the
        // open itself safe, and the fstat checks what was opened.
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return errno == ELOOP ? SaveFileError::IsLink : LastError();
        std::error_code ec;
        if (::fstat(fd, &st) != 0)
            ec = LastError();
        else
            ec = CheckReadable(st);
        if (ec) {
            ::close(fd);
            return ec;
        }
        mode = static_cast<uint32_t>(st.st_mode & 07777);
        out.reserve(static_cast<size_t>(st.st_size));
        uint8_t buf[16384];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ec = LastError();
                break;
            }
            if (n == 0) break;
            out.insert(out.end(), buf, buf + n);
            // A file that grows while it is read stops at the cap all the same.
            if (out.size() > kMaxReadBytes) {
                ec = SaveFileError::TooLarge;
                break;
            }
        }
        ::close(fd);
        if (ec) out.clear();
        return ec;
    }

    bool Exists(const std::string& path) override {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }

    std::error_code Create(const std::string& path, uint32_t mode, int& handle) override {
        handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(mode));
        return handle < 0 ? LastError() : std::error_code{};
    }

    std::error_code Write(int handle, const uint8_t* data, size_t size, size_t& written) override {
        written = 0;
        for (;;) {
            ssize_t n = ::write(handle, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return LastError();
            written = static_cast<size_t>(n);
            return {};
        }
    }

    // fdatasync is enough: the file is new, so its size (the only metadata that matters) is
    // flushed with the data, and it skips the timestamp write fsync would add.
    std::error_code Sync(int handle) override {
        return ::fdatasync(handle) == 0 ? std::error_code{} : LastError();
    }

    // Not retried on EINTR: on Linux the descriptor is gone either way.
    std::error_code Close(int handle) override {
        return ::close(handle) == 0 ? std::error_code{} : LastError();
    }

    std::error_code Rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : LastError();
    }

    std::error_code SyncFolder(const std::string& folder) override {
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return LastError();
        std::error_code ec = ::fsync(fd) == 0 ? std::error_code{} : LastError();
        ::close(fd);
        return ec;
    }

    std::error_code Remove(const std::string& path) override {
        return ::unlink(path.c_str()) == 0 ? std::error_code{} : LastError();
    }

    // Folders the game makes are private, as the save inside them is.
    std::error_code CreateFolders(const std::string& folder) override {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode) ? std::error_code{}
                                       : std::make_error_code(std::errc::not_a_directory);
        for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
            std::string part = folder.substr(0, slash);
            if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return LastError();
            if (slash == std::string::npos) break;
        }
        if (::stat(folder.c_str(), &st) != 0) return LastError();
        return S_ISDIR(st.st_mode) ? std::error_code{}
                                   : std::make_error_code(std::errc::not_a_directory);
    }

    std::error_code List(const std::string& folder, std::vector<std::string>& names) override {
        names.clear();
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return LastError();
        errno = 0;
        while (const dirent* e = ::readdir(dir)) {
            std::string_view name = e->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        std::error_code ec = errno ? LastError() : std::error_code{};
        ::closedir(dir);
        return ec;
    }
};

}  // namespace

ISaveFileSystem& RealSaveFileSystem() {
    static PosixSaveFileSystem fs;
    return fs;
}

}  // namespace km
