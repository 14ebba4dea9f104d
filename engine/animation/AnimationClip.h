#pragma once
// A clip: keyframed curves, each driving one property of one object found by its path below
// the animated object ("Torso/ArmR"; "" is the animated object itself). Content document:
//
//   { "length": 0.8,
//     "curves": [
//       { "path": "Torso/ArmR", "property": "rotation", "keys": [[0, 10], [0.4, -25], [0.8, 10]] },
//       { "path": "Torso", "property": "position", "keys": [[0, [0, 0.34]], [0.4, [0, 0.37]]] },
//       { "path": "Torso/Head", "property": "sprite", "keys": [[0, "rigs/knight/head"]] },
//       { "path": "Torso", "property": "color", "interpolation": "step", "keys": [[0, [1, 0.4, 0.4,
//       1]]] }, { "path": "Frame", "property": "CanvasGroup.alpha", "interpolation": "easeOut",
//         "keys": [[0, 0], [0.25, 1, "linear"], [0.8, 0]] },
//       { "property": "Frame/Bar:Image.fillAmount", "keys": [[0, 0], [0.8, 1]] } ] }
//
// Keys are [time in seconds, value] in time order, or [time, value, easing] to ease the part
// from this key to the next one differently from the rest of the curve. Values: a number
// (rotation: degrees about the view axis; a float property), a 2- or 3-list (position, scale,
// rotation as Euler degrees), exactly a 2-list (UI vectors such as anchoredPosition), a 3- or
// 4-list (colour), true/false, or a text.
//
// "interpolation" is the curve's easing (Easing.h): "linear" (the default), "step", "easeIn",
// "easeOut", "easeInOut" (cubic), "backIn", "backOut", "elasticIn", "elasticOut". Flags and
// texts always step. A property may be written as a property path ("Frame/Bar:Image.fillAmount"),
// whose object part then stands for "path".

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/animation/AnimationBindings.h"
#include "engine/animation/Easing.h"

namespace km {

class AnimationClip {
public:
    struct Curve {
        std::string path;
        std::string property;
        const PropertyBinding* binding = nullptr;
        Easing easing = Easing::Linear;  // the curve's own ("interpolation")
        std::vector<float> times;
        std::vector<AnimValue> values;
        // Per key: how the part from that key to the next one moves (Step throughout for
        // flags and texts).
        std::vector<Easing> easings;
        std::vector<std::unique_ptr<std::string>> texts;  // owned texts the values point at
    };

    // Reads a clip document; on faults returns nullptr and adds one message per fault.
    static std::shared_ptr<const AnimationClip> Parse(const nlohmann::json& doc, const std::string& file,
                                                      std::vector<std::string>& errors);

    float length() const { return length_; }
    const std::vector<Curve>& curves() const { return curves_; }
    // The curve's value at clip time t (clamped to its keys).
    static AnimValue Sample(const Curve& curve, float t);
    // The same, starting from the key span `cursor` was left at (any value will do: a wrong
    // one only costs the search); it is left at the span t fell in, which is usually where
    // the next frame's t falls too.
    static AnimValue Sample(const Curve& curve, float t, uint32_t& cursor);

private:
    float length_ = 0;
    std::vector<Curve> curves_;
};

}  // namespace km
