#pragma once
// Clamps for doubles (gold and other large amounts are doubles; Mathf is single precision).

namespace km::MathD {

// Bounds are tested in order, so min wins when min > max, as the float clamps do.
constexpr double Clamp(double val, double min, double max) {
    if (val < min) return min;
    if (val > max) return max;
    return val;
}
constexpr double Clamp01(double val) { return Clamp(val, 0.0, 1.0); }

}  // namespace km::MathD
