#pragma once
// What a clip may drive, by property name. A binding finds the thing to drive on the object
// a curve's path leads to (the object itself, or one of its components), reads its rest
// value and writes animated values. The transform properties and the active flag are built
// in; sprites register theirs beside this file; any module may register more (a UI image's
// colour, a light's intensity) without the animation code knowing its type.
//
// Built in: "position", "rotation" (Euler degrees), "scale" (vector), "active" (bool).
// Sprites: "sprite" (text), "color" (colour), "flipX" (bool), "sortingOrder" (float, rounded),
// "enabled" (bool).

#include <functional>
#include <string>
#include <string_view>

#include "engine/Math.h"

namespace km {

class GameObject;
class Object;

enum class AnimValueKind : uint8_t { Float, Vector3, Color, Bool, Text };

// One animated value. Numbers sit in f (a bool is 0 or 1); a text points into its clip.
struct AnimValue {
    float f[4] = {0, 0, 0, 0};
    const std::string* text = nullptr;

    bool operator==(const AnimValue& o) const {
        return f[0] == o.f[0] && f[1] == o.f[1] && f[2] == o.f[2] && f[3] == o.f[3] &&
               (text == o.text || (text && o.text && *text == *o.text));
    }
    static AnimValue Of(Vector3 v) { return {{v.x, v.y, v.z, 0}, nullptr}; }
    static AnimValue Of(Color c) { return {{c.r, c.g, c.b, c.a}, nullptr}; }
    static AnimValue Of(float x) { return {{x, 0, 0, 0}, nullptr}; }
    static AnimValue Of(bool b) { return {{b ? 1.0f : 0.0f, 0, 0, 0}, nullptr}; }
    Vector3 AsVector3() const { return {f[0], f[1], f[2]}; }
    Color AsColor() const { return {f[0], f[1], f[2], f[3]}; }
    bool AsBool() const { return f[0] >= 0.5f; }
};

struct PropertyBinding {
    AnimValueKind kind = AnimValueKind::Float;
    // Angles blend the short way round when two states cross-fade.
    bool angles = false;
    // nullptr when the object has nothing this property drives.
    std::function<Object*(GameObject&)> resolve;
    std::function<AnimValue(Object&)> read;
    std::function<void(Object&, const AnimValue&)> write;

    bool discrete() const { return kind == AnimValueKind::Bool || kind == AnimValueKind::Text; }
};

namespace AnimationBindings {
void Register(std::string property, PropertyBinding binding);
// nullptr for a property nobody registered.
const PropertyBinding* Find(std::string_view property);
}  // namespace AnimationBindings

}  // namespace km
