/*
 * Maps a segment fraction to an eased fraction and translates between easings and their content
 * names. Apply is a pure function of its arguments, while the three name functions all walk the
 * one table below, so a name read by FromName is the one Name gives back and NameList shows.
 */
#include "engine/animation/Easing.h"

#include <algorithm>
#include <cmath>

namespace km {
namespace {

constexpr float kBack = 1.70158f;
// One swing every 0.3 of the segment.
constexpr float kElasticTurn = 2.0f * 3.14159265358979f / 3.0f;

struct Named {
    Easing easing;
    std::string_view name;
};
// An easing without a row here cannot be read from content, and Name gives "?" for it. NameList
// keeps this order.
constexpr Named kNames[] = {
    {Easing::Linear, "linear"},         {Easing::Step, "step"},
    {Easing::EaseIn, "easeIn"},         {Easing::EaseOut, "easeOut"},
    {Easing::EaseInOut, "easeInOut"},   {Easing::BackIn, "backIn"},
    {Easing::BackOut, "backOut"},       {Easing::ElasticIn, "elasticIn"},
    {Easing::ElasticOut, "elasticOut"},
};

float Cube(float x) {
    return x * x * x;
}

}  // namespace

float Easings::Apply(Easing easing, float u) {
    u = std::clamp(u, 0.0f, 1.0f);
    switch (easing) {
        case Easing::Linear:
            return u;
        case Easing::Step:
            return u < 1.0f ? 0.0f : 1.0f;
        case Easing::EaseIn:
            return Cube(u);
        case Easing::EaseOut:
            return 1.0f - Cube(1.0f - u);
        case Easing::EaseInOut:
            // Two cubic halves meeting at 0.5: u = 0.25 gives 0.0625 and u = 0.75 gives 0.9375.
            return u < 0.5f ? 4.0f * Cube(u) : 1.0f - 4.0f * Cube(1.0f - u);
        case Easing::BackIn:
            // Dips below 0 first, to about -0.1 near u = 0.42, then climbs to 1.
            return (kBack + 1.0f) * Cube(u) - kBack * u * u;
        case Easing::BackOut: {
            // v runs from -1 to 0, which makes this BackIn turned end for end: 1 - BackIn(1 - u).
            float v = u - 1.0f;
            return 1.0f + (kBack + 1.0f) * Cube(v) + kBack * v * v;
        }
        // The ends are pinned: the spring formula is a hair off 0 and 1 there.
        case Easing::ElasticIn:
            if (u <= 0.0f || u >= 1.0f) return u;
            return -std::exp2(10.0f * u - 10.0f) * std::sin((10.0f * u - 10.75f) * kElasticTurn);
        case Easing::ElasticOut:
            if (u <= 0.0f || u >= 1.0f) return u;
            // Swings around 1 while the power of two shrinks the swing: u = 0.15 gives about 1.35.
            return std::exp2(-10.0f * u) * std::sin((10.0f * u - 0.75f) * kElasticTurn) + 1.0f;
    }
    return u;
}

bool Easings::FromName(std::string_view name, Easing& out) {
    for (const Named& n : kNames)
        if (n.name == name) {
            out = n.easing;
            return true;
        }
    return false;
}

std::string_view Easings::Name(Easing easing) {
    for (const Named& n : kNames)
        if (n.easing == easing) return n.name;
    return "?";
}

std::string Easings::NameList() {
    std::string list;
    for (const Named& n : kNames) {
        if (!list.empty()) list += ", ";
        list += n.name;
    }
    return list;
}

}  // namespace km
