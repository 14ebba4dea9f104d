// The store's file operations on a POSIX system.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/SaveFileSystem.h"

namespace km {
namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

class PosixSaveFileSystem final : public ISaveFileSystem {
public:
    std::error_code Read(const std::string& path, std::vector<uint8_t>& out) override {
        out.clear();
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return LastError();
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
        uint8_t buf[16384];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                std::error_code ec = LastError();
                ::close(fd);
                return ec;
            }
            if (n == 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        ::close(fd);
        return {};
    }

    bool Exists(const std::string& path) override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }

    std::error_code Open(const std::string& path, bool exclusive, int& handle) override {
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
        handle = ::open(path.c_str(), flags, 0644);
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

    std::error_code CreateFolders(const std::string& folder) override {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        return ec;
    }
};

}  // namespace

ISaveFileSystem& RealSaveFileSystem() {
    static PosixSaveFileSystem fs;
    return fs;
}

}  // namespace km
