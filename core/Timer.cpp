/*
 * Turns a number of seconds into short text and shows it. ShowTime formats with the component's
 * settings, wraps the result in a fixed-width tag and passes it to SetText; Hide passes an empty
 * string the same way. SetText then updates the stored text, the label and the callback together.
 */
#include "core/Timer.h"

#include "engine/ui/Text.h"

#include <cmath>
#include <cstdint>

#include "engine/Fields.h"

namespace km {

KM_REGISTER_COMPONENT(Timer);

namespace {

// Far beyond any duration the game shows, and inside int64 so the conversion is defined.
constexpr double kLongestSeconds = 1e15;

int64_t WholeSeconds(double seconds) {
    // NaN would fail both range comparisons below and reach the cast, where converting it is
    // undefined.
    if (std::isnan(seconds)) return 0;
    const double floored = std::floor(seconds);
    if (floored > kLongestSeconds) return static_cast<int64_t>(kLongestSeconds);
    if (floored < -kLongestSeconds) return static_cast<int64_t>(-kLongestSeconds);
    return static_cast<int64_t>(floored);
}

// Padded with zeros to `places`, then cut to its last `places` characters unless kept whole.
std::string Part(int64_t value, int places, bool keepWhole) {
    const size_t n = places > 0 ? static_cast<size_t>(places) : 0;
    std::string digits = std::to_string(value);
    if (digits.size() < n) digits.insert(0, n - digits.size(), '0');
    // With 0 places nothing is left, which is how FormatTime drops the hours.
    if (!keepWhole && digits.size() > n) digits.erase(0, digits.size() - n);
    return digits;
}

void CheckPlaces(FieldVisitor& v, const char* name, int& places) {
    v.Field(name, places);
    // Checked only while reading, after Field has filled in the value.
    if (v.IsReading() && places < 0) v.Error(std::string(name) + " must be 0 or more");
}

}  // namespace

void Timer::Visit(FieldVisitor& v) {
    CheckPlaces(v, "hourPlaces", hourPlaces);
    CheckPlaces(v, "minutePlaces", minutePlaces);
    CheckPlaces(v, "secondPlaces", secondPlaces);
    v.Field("allowLonger", allowLonger);
    v.Field("suffix", suffix);
}

std::string Timer::FormatTime(double seconds, int hourPlaces, int minutePlaces, int secondPlaces,
                              bool allowLonger) {
    const int64_t s = WholeSeconds(seconds);
    const int64_t h = s / 3600;
    // Tested before the minutes rule, so 7199 seconds give "1h" rather than "119m".
    if (hourPlaces <= 1 && s >= 3600) return std::to_string(h) + "h";
    if (minutePlaces <= 1 && s >= 600) return std::to_string(s / 60) + "m";

    const int64_t secs = s % 60;
    const int64_t mins = s / 60 - 60 * h;
    // With places 0, 1, 2, 125 seconds give an empty hour part, then "2" and "05", so "2:05". A
    // colon follows only if something was already written.
    std::string result = Part(h, hourPlaces, allowLonger && h != 0);
    if (!result.empty()) result += ':';
    result += Part(mins, minutePlaces, allowLonger && (mins != 0 || h != 0));
    if (!result.empty()) result += ':';
    result += Part(secs, secondPlaces, allowLonger && s != 0);
    return result;
}

void Timer::ShowTime(double seconds) {
    std::string time = FormatTime(seconds, hourPlaces, minutePlaces, secondPlaces, allowLonger);
    // "10m" and "1h" already end in their unit, so only digit endings take the suffix.
    const bool endsWithDigit = !time.empty() && time.back() >= '0' && time.back() <= '9';
    std::string shown = "<mspace=0.5em>" + time + "</mspace>";
    if (endsWithDigit) shown += suffix;
    SetText(std::move(shown));
}

void Timer::Hide() { SetText({}); }

void Timer::SetText(std::string value) {
    // Workshop timers refresh every frame; the label only hears about real changes.
    if (value == text) return;
    // Stored before anyone is told, so a callback that shows the same text again returns at the
    // comparison above.
    text = std::move(value);
    if (auto* label = GetComponent<Text>()) label->SetText(text);
    if (onTextChanged) onTextChanged(text);
}

}  // namespace km
