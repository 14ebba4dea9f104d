#pragma once
// The few file operations the store needs, behind an interface so tests can make any step
// fail (a full disk, a short write, a rename refused) and check that no save is lost.
//
// WriteFileAtomically is the store's only way of replacing a file: the bytes go to a
// temporary file in the same folder, are flushed to the disk, and the temporary file is
// renamed over the target, then the folder is flushed so the rename itself survives a power
// cut. Up to the rename the previous file is untouched, so a failure or a crash at any step
// leaves either the old file or the new one, never a mix.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace km {

class ISaveFileSystem {
public:
    virtual ~ISaveFileSystem() = default;

    // The whole file; std::errc::no_such_file_or_directory when it is not there.
    virtual std::error_code Read(const std::string& path, std::vector<uint8_t>& out) = 0;
    virtual bool Exists(const std::string& path) = 0;
    // Opens for writing, truncating, or with `exclusive` failing with file_exists when the
    // file is already there.
    virtual std::error_code Open(const std::string& path, bool exclusive, int& handle) = 0;
    // May write fewer bytes than asked for; `written` says how many.
    virtual std::error_code Write(int handle, const uint8_t* data, size_t size,
                                  size_t& written) = 0;
    virtual std::error_code Sync(int handle) = 0;
    virtual std::error_code Close(int handle) = 0;
    virtual std::error_code Rename(const std::string& from, const std::string& to) = 0;
    virtual std::error_code SyncFolder(const std::string& folder) = 0;
    virtual std::error_code Remove(const std::string& path) = 0;
    virtual std::error_code CreateFolders(const std::string& folder) = 0;
};

// The process's real file system.
ISaveFileSystem& RealSaveFileSystem();

// A failed write: the step that failed ("open", "write", "flush", "close", "rename",
// "folder sync") and why. Empty when the write succeeded.
struct FileWriteError {
    std::string_view step;
    std::error_code error;
    explicit operator bool() const { return static_cast<bool>(error); }
    std::string Describe() const;
};

// Replaces `path` with `bytes` as described above. On a failure before the rename the
// temporary file is removed and `path` is as it was.
FileWriteError WriteFileAtomically(ISaveFileSystem& fs, const std::string& path,
                                   std::span<const uint8_t> bytes);

// Writes `bytes` to `path`, which must not exist yet (an existing file is never replaced:
// the error is file_exists). A failed write removes what it created.
FileWriteError WriteNewFile(ISaveFileSystem& fs, const std::string& path,
                            std::span<const uint8_t> bytes);

std::string ParentFolder(const std::string& path);

}  // namespace km
