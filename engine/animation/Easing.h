#pragma once
// How a clip's curve moves from one key to the next. Each easing maps the fraction of the way
// through a segment (0 at the earlier key, 1 at the later) to the fraction of the change in
// value, 0 at 0 and 1 at 1 for every kind but Step. Back and elastic overshoot: their values
// leave [0, 1] on the way, which is the point of them (a window that pops past its size and
// settles).
//
// Content names: "linear", "step" (holds the earlier key's value), "easeIn", "easeOut",
// "easeInOut" (cubic), "backIn", "backOut" (overshoot 1.70158, about a tenth of the change),
// "elasticIn", "elasticOut" (a spring of three swings that dies away by a factor 1024).

#include <cstdint>
#include <string>
#include <string_view>

namespace km {

enum class Easing : uint8_t {
    Linear,
    Step,
    EaseIn,
    EaseOut,
    EaseInOut,
    BackIn,
    BackOut,
    ElasticIn,
    ElasticOut
};

namespace Easings {
// The eased fraction for `u` in [0, 1] (clamped).
float Apply(Easing easing, float u);
// false (and `out` untouched) for a name that is not one of the content names above.
bool FromName(std::string_view name, Easing& out);
std::string_view Name(Easing easing);
// "linear, step, easeIn, ..." for error messages.
std::string NameList();
}  // namespace Easings

}  // namespace km
