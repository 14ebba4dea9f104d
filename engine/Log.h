#pragma once
// The engine's diagnostic log. Lines go to standard error; tests can capture them to check
// that a fault was reported. Nothing here is ever shown to the player.

#include <functional>
#include <string>
#include <string_view>

namespace km {

enum class LogLevel { Info, Warning, Error };

namespace Log {
void Info(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);
void Write(LogLevel level, std::string_view message);

// Replaces the sink (nullptr restores standard error). Returns the previous sink.
using Sink = std::function<void(LogLevel, std::string_view)>;
Sink SetSink(Sink sink);
// Lowest level that reaches standard error; tests raise it to keep their output readable.
void SetMinimumLevel(LogLevel level);
}  // namespace Log

}  // namespace km
