/*
 * Sends each log line to the installed sink, or to standard error when there is none. The three
 * level helpers all go through Write, where the settings made by SetSink and SetMinimumLevel take
 * effect. Sink and level are shared by the whole process.
 */
#include "engine/Log.h"

#include <cstdio>

namespace km::Log {
namespace {
Sink& CurrentSink() {
    static Sink sink;
    return sink;
}
LogLevel& MinimumLevel() {
    static LogLevel level = LogLevel::Info;
    return level;
}
const char* Tag(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}
}  // namespace

void Write(LogLevel level, std::string_view message) {
    if (auto& sink = CurrentSink()) {
        sink(level, message);
        return;
    }
    // Applies to standard error alone: a sink has already received its line above, whatever the
    // level.
    if (level < MinimumLevel()) return;
    std::fprintf(stderr, "[kettlemark %s] %.*s\n", Tag(level), static_cast<int>(message.size()),
                 message.data());
}

void Info(std::string_view message) { Write(LogLevel::Info, message); }
void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void Error(std::string_view message) { Write(LogLevel::Error, message); }

Sink SetSink(Sink sink) {
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

void SetMinimumLevel(LogLevel level) { MinimumLevel() = level; }

}  // namespace km::Log
