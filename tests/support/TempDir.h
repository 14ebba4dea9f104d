#pragma once
// A fresh folder under the system's temporary directory, removed with its contents at the end.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/Log.h"

namespace km::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Captures log lines for the life of the object.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& lines() const { return lines_; }
    bool Contains(std::string_view needle) const;

private:
    std::vector<std::string> lines_;
    Log::Sink previous_;
};

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, std::string_view bytes);

}  // namespace km::test
