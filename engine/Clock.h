#pragma once
// Local wall-clock date-times, as ticks of 100 ns since 0001-01-01 00:00:00. Cooldowns and
// deadlines that must run on while the game is closed are stored as these. Game code reads the
// wall clock only through Clock::Now(); tests and headless runs replace the source and move it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace km {

struct DateTime {
    static constexpr int64_t kTicksPerSecond = 10'000'000;
    static constexpr int64_t kTicksPerDay = kTicksPerSecond * 86'400;

    int64_t ticks = 0;

    static DateTime FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    struct Civil {
        int year, month, day, hour, minute, second;
    };
    Civil ToCivil() const;

    DateTime AddSeconds(double s) const { return {ticks + static_cast<int64_t>(s * kTicksPerSecond)}; }
    double SecondsSince(DateTime earlier) const {
        return static_cast<double>(ticks - earlier.ticks) / kTicksPerSecond;
    }
    DateTime TruncatedToSecond() const { return {ticks - ticks % kTicksPerSecond}; }
    auto operator<=>(const DateTime&) const = default;

    // The store's fixed culture: "M/d/yyyy h:mm:ss tt", e.g. "12/18/2023 2:40:00 PM".
    std::string ToInvariantText() const;
    static std::optional<DateTime> ParseInvariantText(std::string_view text);
};

class Clock {
public:
    using Source = std::function<DateTime()>;
    static DateTime Now();
    // nullptr restores the system's local clock.
    static void SetSource(Source source);
    static DateTime SystemNow();
};

// A hand-moved wall clock for tests and headless runs ("the game was closed for 6 minutes").
class ManualClock {
public:
    explicit ManualClock(DateTime start);
    ~ManualClock();
    void Advance(double seconds) { now_ = now_.AddSeconds(seconds); }
    void Set(DateTime t) { now_ = t; }
    DateTime now() const { return now_; }

private:
    DateTime now_;
};

}  // namespace km
