#include "core/SaveFileSystem.h"

namespace km {
namespace {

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

// Open, write, flush and close `path`; on any failure the file is closed and removed again.
FileWriteError WriteAndFlush(ISaveFileSystem& fs, const std::string& path, bool exclusive,
                             std::span<const uint8_t> bytes) {
    int handle = -1;
    if (auto ec = fs.Open(path, exclusive, handle)) return {"open", ec};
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

}  // namespace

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

FileWriteError WriteFileAtomically(ISaveFileSystem& fs, const std::string& path,
                                   std::span<const uint8_t> bytes) {
    // One fixed temporary name per target: a crash leaves at most one stale temporary file,
    // which the next write truncates and reuses.
    const std::string temporary = path + ".tmp";
    if (auto failure = WriteAndFlush(fs, temporary, false, bytes)) return failure;
    if (auto ec = fs.Rename(temporary, path)) {
        fs.Remove(temporary);
        return {"rename", ec};
    }
    if (auto ec = fs.SyncFolder(ParentFolder(path))) return {"folder sync", ec};
    return {};
}

FileWriteError WriteNewFile(ISaveFileSystem& fs, const std::string& path,
                            std::span<const uint8_t> bytes) {
    if (auto failure = WriteAndFlush(fs, path, true, bytes)) return failure;
    if (auto ec = fs.SyncFolder(ParentFolder(path))) return {"folder sync", ec};
    return {};
}

}  // namespace km
