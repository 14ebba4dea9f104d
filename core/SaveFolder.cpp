#include "core/SaveFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/SaveFileSystem.h"

namespace km {
namespace {

// The descriptors that hold the lock; -1 when not held.
int gFileLock = -1;
int gFolderLock = -1;

std::string ErrnoText() {
    return std::strerror(errno);
}

enum class Taken { Yes, Busy, No };

Taken TryLock(int fd, std::string& why) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Taken::Yes;
    if (errno == EWOULDBLOCK) return Taken::Busy;
    why = ErrnoText();
    return Taken::No;
}

// The lock file, opened without following a link and without blocking on a pipe; -1 (with
// `why`) when there is none to open or make, which a read-only folder may well be.
int OpenLockFile(const std::string& path, std::string& why) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    kPrivateFileMode);
    if (fd < 0) {
        why = path + ": " + ErrnoText();
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = path + ": not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

std::string SaveFolder::Problem(const std::filesystem::path& folder) {
    struct stat st {};
    // A folder that is not there, or cannot be (a file in its path, a name too long), holds
    // no one else's files: the game runs and says that progress cannot be saved.
    if (::stat(folder.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode)) return folder.string() + " is not a folder";
    if (st.st_uid != ::geteuid())
        return "the data folder " + folder.string() + " belongs to another user (uid " +
               std::to_string(st.st_uid) + "); the game keeps its save only in a folder of yours";
    if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX))
        return "the data folder " + folder.string() +
               " is writable by every user (and has no sticky bit), so anyone could replace "
               "the save; remove that permission (chmod o-w) or choose another --data-dir";
    return {};
}

std::error_code SaveFolder::Create(const std::filesystem::path& folder) {
    return RealSaveFileSystem().CreateFolders(folder.string());
}

SaveFolder::LockOutcome SaveFolder::Lock(const std::filesystem::path& folder, std::string& why) {
    Release();
    std::string fileWhy, folderWhy;
    int file = OpenLockFile((folder / kLockFileName).string(), fileWhy);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) folderWhy = folder.string() + ": " + ErrnoText();

    Taken onFile = file >= 0 ? TryLock(file, fileWhy) : Taken::No;
    Taken onFolder = dir >= 0 ? TryLock(dir, folderWhy) : Taken::No;
    if (onFile == Taken::Busy || onFolder == Taken::Busy) {
        Close(file);
        Close(dir);
        why = "another process holds the lock on " + folder.string();
        return LockOutcome::Busy;
    }
    if (onFile != Taken::Yes) Close(file);
    if (onFolder != Taken::Yes) Close(dir);
    if (file < 0 && dir < 0) {
        why = fileWhy + (folderWhy.empty() ? "" : "; " + folderWhy);
        return LockOutcome::Unavailable;
    }
    gFileLock = file;
    gFolderLock = dir;
    return LockOutcome::Held;
}

void SaveFolder::Release() {
    Close(gFileLock);
    Close(gFolderLock);
}

}  // namespace km
