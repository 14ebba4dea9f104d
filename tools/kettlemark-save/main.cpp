// kettlemark-save: looks inside a save file.
//
//   kettlemark-save dump FILE     the four tables, entry by entry
//   kettlemark-save decode FILE   the plain text of a save file
//   kettlemark-save encode FILE   the save file (scrambled) of a plain text file, to stdout
//
// Exit codes: 0 done; 1 the file cannot be read or is not a clean save (dump still prints
// what it could read, and says on stderr what is wrong); 2 wrong command line.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/SaveFormat.h"

namespace {

constexpr const char* kUsage =
    "usage: kettlemark-save dump FILE     print the four tables of a save file, entry by entry\n"
    "       kettlemark-save decode FILE   print the plain text of a save file\n"
    "       kettlemark-save encode FILE   write the save file of a plain text file to standard "
    "output\n";

// Empty on success, else why the file cannot be read.
std::string ReadWhole(const char* path, std::string& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return std::strerror(errno);
    char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::string error = std::ferror(f) ? std::strerror(errno) : "";
    std::fclose(f);
    return error;
}

void Print(std::string_view s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
}

template <class V, class Format>
void PrintTable(const char* name, const km::SaveTable<V>& table, Format format) {
    std::printf("%s (%zu)\n", name, table.size());
    for (const auto& e : table) {
        Print("  ");
        Print(e.key);
        Print(": ");
        Print(format(e.value));
        Print("\n");
    }
}

std::vector<uint8_t> AsBytes(const std::string& s) {
    return {s.begin(), s.end()};
}

int Dump(const char* path, const std::string& file) {
    km::SaveTables tables;
    km::SaveFormat::ParseResult result =
        km::SaveFormat::Parse(km::SaveFormat::Unscramble(AsBytes(file)), tables);
    if (result.outcome == km::SaveFormat::Outcome::OtherVersion) {
        std::fprintf(stderr, "kettlemark-save: %s: %s\n", path, result.problems.front().c_str());
        return 1;
    }
    PrintTable("integers", tables.ints, [](int32_t v) { return km::SaveFormat::FormatInt(v); });
    PrintTable("doubles", tables.doubles, [](double v) { return km::SaveFormat::FormatDouble(v); });
    PrintTable("floats", tables.floats, [](float v) { return km::SaveFormat::FormatFloat(v); });
    PrintTable("texts", tables.strings, [](const std::string& v) { return v; });
    for (const auto& note : result.notes)
        std::fprintf(stderr, "kettlemark-save: %s: %s\n", path, note.c_str());
    if (result.outcome == km::SaveFormat::Outcome::Clean) return 0;
    for (const auto& problem : result.problems)
        std::fprintf(stderr, "kettlemark-save: %s: %s\n", path, problem.c_str());
    std::fprintf(
        stderr, "kettlemark-save: %s is damaged; the entries above are the ones that read\n", path);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string_view command = argv[1];
    const char* path = argv[2];
    if (command != "dump" && command != "decode" && command != "encode") {
        std::fprintf(stderr, "kettlemark-save: unknown command '%s'\n%s", argv[1], kUsage);
        return 2;
    }
    std::string file;
    if (std::string error = ReadWhole(path, file); !error.empty()) {
        std::fprintf(stderr, "kettlemark-save: cannot read %s: %s\n", path, error.c_str());
        return 1;
    }
    if (command == "dump") return Dump(path, file);
    if (command == "decode") {
        Print(km::SaveFormat::Unscramble(AsBytes(file)));
    } else {
        if (::isatty(STDOUT_FILENO)) {
            std::fputs(
                "kettlemark-save: encode writes a binary file; redirect standard output to a "
                "file\n",
                stderr);
            return 2;
        }
        std::vector<uint8_t> bytes = km::SaveFormat::Scramble(file);
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "kettlemark-save: cannot write to standard output\n");
        return 1;
    }
    return 0;
}
