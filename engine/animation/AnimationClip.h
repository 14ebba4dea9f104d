#pragma once
// A clip: keyframed curves, each driving one property of one object found by its path below
// the animated object ("Torso/ArmR"; "" is the animated object itself). Content document:
//
//   { "length": 0.8,
//     "curves": [
//       { "path": "Torso/ArmR", "property": "rotation", "keys": [[0, 10], [0.4, -25], [0.8, 10]] },
//       { "path": "Torso", "property": "position", "keys": [[0, [0, 0.34]], [0.4, [0, 0.37]]] },
//       { "path": "Torso/Head", "property": "sprite", "keys": [[0, "rigs/knight/head"]] },
//       { "path": "Torso", "property": "color", "interpolation": "step", "keys": [[0, [1, 0.4, 0.4, 1]]] } ] }
//
// Keys are [time in seconds, value] in time order. Values: a number (rotation: degrees about
// the view axis; a float property), a 2- or 3-list (position, scale, rotation as Euler
// degrees), a 3- or 4-list (colour), true/false, or a text. Curves interpolate linearly
// unless "interpolation" is "step"; flags and texts always step.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/animation/AnimationBindings.h"

namespace km {

class AnimationClip {
public:
    struct Curve {
        std::string path;
        std::string property;
        const PropertyBinding* binding = nullptr;
        bool step = false;
        std::vector<float> times;
        std::vector<AnimValue> values;
        std::vector<std::unique_ptr<std::string>> texts;  // owned texts the values point at
    };

    // Reads a clip document; on faults returns nullptr and adds one message per fault.
    static std::shared_ptr<const AnimationClip> Parse(const nlohmann::json& doc, const std::string& file,
                                                      std::vector<std::string>& errors);

    float length() const { return length_; }
    const std::vector<Curve>& curves() const { return curves_; }
    // The curve's value at clip time t (clamped to its keys).
    static AnimValue Sample(const Curve& curve, float t);

private:
    float length_ = 0;
    std::vector<Curve> curves_;
};

}  // namespace km
