#pragma once
// A number held in a box, so callbacks handed a reference can change it in place (speed
// modifiers adjust a FloatWrapper passed through every status effect).

namespace km {

struct FloatWrapper {
    float value = 0;
    constexpr FloatWrapper() = default;
    constexpr explicit FloatWrapper(float v) : value(v) {}
};

struct DoubleWrapper {
    double value = 0;
    constexpr DoubleWrapper() = default;
    constexpr explicit DoubleWrapper(double v) : value(v) {}
};

}  // namespace km
