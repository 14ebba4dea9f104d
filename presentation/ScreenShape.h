#pragma once
// The three shapes of screen the layouts adapt to, by width / height in pixels. The tablet
// test comes first; both bounds belong to the default class. (The two cameras use their own
// single threshold for tall screens.)

#include <cstdint>

namespace km {

enum class ScreenClass : uint8_t { Default, Tall, Tablet };

constexpr float kTabletAbove = 0.7f;
constexpr float kTallBelow = 0.51f;

constexpr ScreenClass ClassifyScreen(float aspect) {
    if (aspect > kTabletAbove) return ScreenClass::Tablet;
    if (aspect < kTallBelow) return ScreenClass::Tall;
    return ScreenClass::Default;
}

// The class of the current screen (Utils::AspectRatio).
ScreenClass CurrentScreenClass();

// One of three values by the current screen's class.
template <class T>
T ByScreenClass(T defaultValue, T tallValue, T tabletValue) {
    switch (CurrentScreenClass()) {
        case ScreenClass::Tablet:
            return tabletValue;
        case ScreenClass::Tall:
            return tallValue;
        default:
            return defaultValue;
    }
}

}  // namespace km
