#include "core/SaveFileSystem.h"

#include <cstdio>
#include <random>

namespace km {
namespace {

class SaveFileCategoryImpl final : public std::error_category {
public:
    const char* name() const noexcept override { return "save file"; }
    std::string message(int e) const override {
        switch (static_cast<SaveFileError>(e)) {
            case SaveFileError::IsLink:
                return "it is a symbolic link, which the game does not follow";
            case SaveFileError::NotRegular:
                return "it is not a regular file";
            case SaveFileError::TooLarge:
                return "it is larger than any save (over 32 MB)";
        }
        return "unknown save file error";
    }
};

// Writes everything, looping over short writes. A write that makes no progress and reports
// no error would loop for ever, so it counts as an input/output error.
std::error_code WriteAll(ISaveFileSystem& fs, int handle, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        size_t written = 0;
        if (auto ec = fs.Write(handle, bytes.data() + done, bytes.size() - done, written))
            return ec;
        if (written == 0) return std::make_error_code(std::errc::io_error);
        done += written;
    }
    return {};
}

// Write, flush and close a file just created; on any failure it is closed and removed again.
FileWriteError FillAndClose(ISaveFileSystem& fs, const std::string& path, int handle,
                            std::span<const uint8_t> bytes) {
    FileWriteError failure;
    if (auto ec = WriteAll(fs, handle, bytes))
        failure = {"write", ec};
    else if (auto ec2 = fs.Sync(handle))
        failure = {"flush", ec2};
    std::error_code closed = fs.Close(handle);
    if (!failure && closed) failure = {"close", closed};
    if (failure) fs.Remove(path);
    return failure;
}

// A name nobody can guess ahead of time, so nothing can be waiting under it; it is created
// exclusively all the same.
std::string RandomSuffix() {
    static std::mt19937_64 engine{std::random_device{}()};
    char buf[20];
    std::snprintf(buf, sizeof buf, "%012llx",
                  static_cast<unsigned long long>(engine() & 0xffffffffffffULL));
    return buf;
}

constexpr std::string_view kTemporaryMark = ".tmp";

}  // namespace

const std::error_category& SaveFileCategory() {
    static const SaveFileCategoryImpl category;
    return category;
}

std::error_code make_error_code(SaveFileError e) {
    return {static_cast<int>(e), SaveFileCategory()};
}

std::string FileWriteError::Describe() const {
    if (!error) return "no error";
    return std::string(step) + " failed: " + error.message();
}

std::string ParentFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool IsTemporaryFor(std::string_view name, std::string_view target) {
    if (!name.starts_with(target)) return false;
    name.remove_prefix(target.size());
    if (!name.starts_with(kTemporaryMark)) return false;
    name.remove_prefix(kTemporaryMark.size());
    return name.empty() || name.front() == '-';
}

FileWriteError WriteFileAtomically(ISaveFileSystem& fs, const std::string& path,
                                   std::span<const uint8_t> bytes) {
    std::string temporary;
    int handle = -1;
    std::error_code opened;
    // Only a clash of random names, or a name someone made in the meantime, tries again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        temporary = path + std::string(kTemporaryMark) + "-" + RandomSuffix();
        opened = fs.Create(temporary, kPrivateFileMode, handle);
        if (opened != std::errc::file_exists) break;
    }
    if (opened) return {"open", opened};
    if (auto failure = FillAndClose(fs, temporary, handle, bytes)) return failure;
    if (auto ec = fs.Rename(temporary, path)) {
        fs.Remove(temporary);
        return {"rename", ec};
    }
    if (auto ec = fs.SyncFolder(ParentFolder(path))) return {"folder sync", ec};
    return {};
}

FileWriteError WriteNewFile(ISaveFileSystem& fs, const std::string& path,
                            std::span<const uint8_t> bytes, uint32_t mode) {
    int handle = -1;
    if (auto ec = fs.Create(path, mode, handle)) return {"open", ec};
    if (auto failure = FillAndClose(fs, path, handle, bytes)) return failure;
    if (auto ec = fs.SyncFolder(ParentFolder(path))) return {"folder sync", ec};
    return {};
}

}  // namespace km
