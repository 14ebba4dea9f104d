#pragma once
// The few file operations the store needs, behind an interface so tests can make any step
// fail (a full disk, a short write, a rename refused) and check that no save is lost.
//
// WriteFileAtomically is the store's only way of replacing a file: the bytes go to a new
// temporary file in the same folder, are flushed to the disk, and the temporary file is
// renamed over the target, then the folder is flushed so the rename itself survives a power
// cut. Up to the rename the previous file is untouched, so a failure or a crash at any step
// leaves either the old file or the new one, never a mix.
//
// The data folder is the player's, but anything may be lying in it (a link someone planted, a
// pipe, a device, a folder where a file should be), so no operation here follows a link at
// the last step of a path, reads anything but a regular file, reads more than kMaxReadBytes,
// or writes into a file that was already there.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace km {

// Far above any real save (a few kilobytes), far below what would exhaust memory.
inline constexpr size_t kMaxReadBytes = size_t{32} << 20;
// What a file of the store is created with: for the player's eyes only.
inline constexpr uint32_t kPrivateFileMode = 0600;

// Why a path the store reads was refused before any byte of it was read.
enum class SaveFileError {
    IsLink = 1,  // a symbolic link, which the store never follows
    NotRegular,  // a pipe, a device, a socket or a folder
    TooLarge,    // over kMaxReadBytes
};
const std::error_category& SaveFileCategory();
std::error_code make_error_code(SaveFileError e);

class ISaveFileSystem {
public:
    virtual ~ISaveFileSystem() = default;

    // The whole file, and its permission bits in `mode`. std::errc::no_such_file_or_directory
    // when nothing is there; a SaveFileError when something is there that is not a regular
    // file of at most kMaxReadBytes.
    virtual std::error_code Read(const std::string& path, std::vector<uint8_t>& out,
                                 uint32_t& mode) = 0;
    // Whether anything (a dangling link included) has this name.
    virtual bool Exists(const std::string& path) = 0;
    // Creates `path` for writing with the permission bits `mode`; file_exists when anything
    // already has that name (a link is not followed, a file is not reused).
    virtual std::error_code Create(const std::string& path, uint32_t mode, int& handle) = 0;
    // May write fewer bytes than asked for; `written` says how many.
    virtual std::error_code Write(int handle, const uint8_t* data, size_t size,
                                  size_t& written) = 0;
    virtual std::error_code Sync(int handle) = 0;
    virtual std::error_code Close(int handle) = 0;
    virtual std::error_code Rename(const std::string& from, const std::string& to) = 0;
    virtual std::error_code SyncFolder(const std::string& folder) = 0;
    // Removes a name (a link itself, never its target); fails on a folder.
    virtual std::error_code Remove(const std::string& path) = 0;
    virtual std::error_code CreateFolders(const std::string& folder) = 0;
    // The names in `folder`, without "." and "..".
    virtual std::error_code List(const std::string& folder, std::vector<std::string>& names) = 0;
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

// Replaces `path` with `bytes` as described above, through a temporary file of a new name
// ("save.txt.tmp-" and a random part) created with kPrivateFileMode. On a failure before the
// rename the temporary file is removed and `path` is as it was.
FileWriteError WriteFileAtomically(ISaveFileSystem& fs, const std::string& path,
                                   std::span<const uint8_t> bytes);

// Writes `bytes` to `path`, which must not exist yet (an existing name is never replaced: the
// error is file_exists). A failed write removes what it created.
FileWriteError WriteNewFile(ISaveFileSystem& fs, const std::string& path,
                            std::span<const uint8_t> bytes, uint32_t mode = kPrivateFileMode);

// Whether `name` (a bare file name) is a temporary file WriteFileAtomically made for `target`
// (a bare file name too), or the single fixed one earlier versions of the game used.
bool IsTemporaryFor(std::string_view name, std::string_view target);

std::string ParentFolder(const std::string& path);

}  // namespace km

template <>
struct std::is_error_code_enum<km::SaveFileError> : std::true_type {};
