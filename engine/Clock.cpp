/*
 * Converts between tick counts and calendar fields, reads and writes dates as text, and supplies
 * the current local time. Ticks count from 0001-01-01, while the two civil-date helpers count days
 * from 1970, so FromCivil and ToCivil shift by kUnixEpochDays. Clock::Now asks an installed source
 * first and otherwise the system; ManualClock installs itself as that source for its lifetime.
 */
#include "engine/Clock.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace km {
namespace {
// Days from 0001-01-01 to 1970-01-01 in the proleptic Gregorian calendar.
constexpr int64_t kUnixEpochDays = 719162;

// Howard Hinnant's civil-date algorithms, on days since 1970-01-01.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. 1970-01-01 becomes year 1969 with day-of-year 306, and the result is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The -3 wraps in unsigned arithmetic, and adding it to m still gives m - 3.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    // Division truncates toward zero, so negative days are shifted first to land in the right
    // 400-year era.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far, so that dividing by 365 gives the year within the
    // era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index from March = 0; 10 and 11 are January and February, which move the year on by
    // one below.
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// A function-local static is built on first use, so a source can be set even during static
// initialisation.
Clock::Source& TheSource() {
    static Clock::Source source;
    return source;
}

// Takes at most maxDigits digits off the front of `s`. A further digit stays there and makes the
// caller's next Expect fail. Without any digit, `s` and `out` are unchanged.
bool ReadInt(std::string_view& s, int& out, size_t maxDigits) {
    size_t n = 0;
    while (n < s.size() && n < maxDigits && s[n] >= '0' && s[n] <= '9') ++n;
    if (n == 0) return false;
    std::from_chars(s.data(), s.data() + n, out);
    s.remove_prefix(n);
    return true;
}
bool Expect(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}
}  // namespace

// Does no range checks; ParseInvariantText validates its fields before calling this.
DateTime DateTime::FromCivil(int year, int month, int day, int hour, int minute, int second) {
    int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDays;
    int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second;
    return {secs * kTicksPerSecond};
}

DateTime::Civil DateTime::ToCivil() const {
    int64_t secs = ticks / kTicksPerSecond;
    // Rounds down instead of toward zero: tick -1 gives second -1, which the day step below turns
    // into 23:59:59 of the previous day.
    if (ticks < 0 && ticks % kTicksPerSecond) --secs;
    int64_t days = secs / 86400;
    int64_t rem = secs % 86400;
    if (rem < 0) { rem += 86400; --days; }
    Civil c{};
    CivilFromDays(days - kUnixEpochDays, c.year, c.month, c.day);
    c.hour = static_cast<int>(rem / 3600);
    c.minute = static_cast<int>(rem / 60 % 60);
    c.second = static_cast<int>(rem % 60);
    return c;
}

std::string DateTime::ToInvariantText() const {
    Civil c = ToCivil();
    // Hours 0 and 12 both show as 12, and 13 shows as 1. Fractions of a second are not written, so
    // they are lost when the text is parsed back.
    int h12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d/%d/%04d %d:%02d:%02d %s", c.month, c.day, c.year, h12, c.minute,
                  c.second, c.hour < 12 ? "AM" : "PM");
    return buf;
}

std::optional<DateTime> DateTime::ParseInvariantText(std::string_view s) {
    int mo = 0, d = 0, y = 0, h = 0, mi = 0, se = 0;
    if (!ReadInt(s, mo, 2) || !Expect(s, '/') || !ReadInt(s, d, 2) || !Expect(s, '/') || !ReadInt(s, y, 4) ||
        !Expect(s, ' ') || !ReadInt(s, h, 2) || !Expect(s, ':') || !ReadInt(s, mi, 2) || !Expect(s, ':') ||
        !ReadInt(s, se, 2))
        return std::nullopt;
    bool has12 = false, pm = false;
    if (!s.empty()) {
        if (!Expect(s, ' ')) return std::nullopt;
        // Compares all that remains, so text after the marker is refused. With no marker at all
        // the hour is read on the 24-hour scale.
        if (s == "AM") has12 = true;
        else if (s == "PM") has12 = pm = true;
        else return std::nullopt;
    }
    if (has12) {
        if (h < 1 || h > 12) return std::nullopt;
        // 12 AM becomes 0 and 12 PM becomes 12.
        h = h % 12 + (pm ? 12 : 0);
    }
    // The month check must precede the kDays lookup, which it keeps in bounds. February allows 29
    // there, and the leap test then settles it: 1900 fails, 2000 passes.
    if (mo < 1 || mo > 12 || d < 1 || y < 1 || h > 23 || mi > 59 || se > 59) return std::nullopt;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d > kDays[mo - 1]) return std::nullopt;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return std::nullopt;
    return FromCivil(y, mo, d, h, mi, se);
}

DateTime Clock::SystemNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    auto sub = duration_cast<nanoseconds>(now.time_since_epoch()).count() % 1'000'000'000;
    if (sub < 0) sub += 1'000'000'000;
    // tm counts years from 1900 and months from 0. The ticks hold local wall time, with no zone or
    // offset kept.
    DateTime dt = DateTime::FromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                      local.tm_min, local.tm_sec);
    // Nanoseconds to ticks of 100 ns.
    dt.ticks += sub / 100;
    return dt;
}

DateTime Clock::Now() {
    // An empty source means the system clock.
    if (auto& s = TheSource()) return s();
    return SystemNow();
}

void Clock::SetSource(Source source) { TheSource() = std::move(source); }

ManualClock::ManualClock(DateTime start) : now_(start) {
    // The lambda reads now_ through `this` at every call, so the object must stay in place while
    // it is installed.
    Clock::SetSource([this] { return now_; });
}
// Removes the source before `this` dangles; an earlier source is not put back.
ManualClock::~ManualClock() { Clock::SetSource(nullptr); }

}  // namespace km
