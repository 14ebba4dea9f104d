#pragma once
// What a clip may drive, by property name. A binding finds the thing to drive on the object
// a curve's path leads to (the object itself, or one of its components), reads its rest
// value and writes animated values. The transform properties and the active flag are built
// in; sprites register theirs beside this file; any module may register more (the UI does, in
// engine/ui/UiAnimationBindings.cpp) without the animation code knowing its type.
//
// Built in: "position", "rotation" (Euler degrees), "scale" (vector), "active" (bool), also
// as "Transform.position", "Transform.rotation", "Transform.scale", "GameObject.active".
// Sprites: "sprite" (text), "color" (colour), "flipX" (bool), "sortingOrder" (float, rounded),
// "enabled" (bool), also as "SpriteRenderer.sprite" and so on.
// UI: "Graphic.color" (the first UI graphic of the object), "Image.color", "Text.color",
// "Image.fillAmount", "CanvasGroup.alpha" (the subtree's alpha), "RectTransform.offsetMin",
// ".offsetMax", ".anchoredPosition", ".sizeDelta", ".anchorMin", ".anchorMax" (Vector2).
//
// One element of a vector or colour property is a property too: its name and ".x", ".y",
// ".z", ".w" (".r", ".g", ".b", ".a" for colours), e.g. "Image.color.a" or
// "RectTransform.anchoredPosition.y". Writing it leaves the other elements as they are.

#include <functional>
#include <string>
#include <string_view>

#include "engine/GameObject.h"
#include "engine/Math.h"

namespace km {

enum class AnimValueKind : uint8_t { Float, Vector2, Vector3, Color, Bool, Text };

// The transform properties and the active flag, which every pose writes many times a frame:
// AnimationBindings::Write sets these directly instead of going through `write`.
enum class BuiltInTarget : uint8_t { None, Position, Rotation, Scale, Active };

// One animated value. Numbers sit in f (a bool is 0 or 1); a text points into its clip.
struct AnimValue {
    float f[4] = {0, 0, 0, 0};
    const std::string* text = nullptr;

    bool operator==(const AnimValue& o) const {
        return f[0] == o.f[0] && f[1] == o.f[1] && f[2] == o.f[2] && f[3] == o.f[3] &&
               (text == o.text || (text && o.text && *text == *o.text));
    }
    static AnimValue Of(Vector2 v) { return {{v.x, v.y, 0, 0}, nullptr}; }
    static AnimValue Of(Vector3 v) { return {{v.x, v.y, v.z, 0}, nullptr}; }
    static AnimValue Of(Color c) { return {{c.r, c.g, c.b, c.a}, nullptr}; }
    static AnimValue Of(float x) { return {{x, 0, 0, 0}, nullptr}; }
    static AnimValue Of(bool b) { return {{b ? 1.0f : 0.0f, 0, 0, 0}, nullptr}; }
    Vector2 AsVector2() const { return {f[0], f[1]}; }
    Vector3 AsVector3() const { return {f[0], f[1], f[2]}; }
    Color AsColor() const { return {f[0], f[1], f[2], f[3]}; }
    bool AsBool() const { return f[0] >= 0.5f; }
};

struct PropertyBinding {
    AnimValueKind kind = AnimValueKind::Float;
    // Angles blend the short way round when two states cross-fade.
    bool angles = false;
    // Set only for the built-in bindings above; their `write` does the same, more slowly.
    BuiltInTarget builtIn = BuiltInTarget::None;
    // nullptr when the object has nothing this property drives.
    std::function<Object*(GameObject&)> resolve;
    std::function<AnimValue(Object&)> read;
    std::function<void(Object&, const AnimValue&)> write;

    bool discrete() const { return kind == AnimValueKind::Bool || kind == AnimValueKind::Text; }
};

namespace AnimationBindings {
void Register(std::string property, PropertyBinding binding);
// nullptr for a property nobody registered (nor an element of one). The pointer stays valid
// for the life of the process.
const PropertyBinding* Find(std::string_view property);
// Writes `value` through `binding` to the object it resolved.
void Write(const PropertyBinding& binding, Object& target, const AnimValue& value);
// The rotation an animated Euler value stands for: Quaternion::Euler to the bit, sparing the
// sine and cosine of the axes a side-on pose leaves at 0.
Quaternion RotationOf(Vector3 eulerDegrees);

// The usual binding shapes: a value of the object itself, or of its first component of type C
// (which may be a base class, as Graphic is for images and labels).
PropertyBinding OnObject(AnimValueKind kind, std::function<AnimValue(GameObject&)> read,
                         std::function<void(GameObject&, const AnimValue&)> write);
template <class C>
PropertyBinding OnComponent(AnimValueKind kind, std::function<AnimValue(C&)> read,
                            std::function<void(C&, const AnimValue&)> write);
}  // namespace AnimationBindings

template <class C>
PropertyBinding AnimationBindings::OnComponent(AnimValueKind kind,
                                               std::function<AnimValue(C&)> read,
                                               std::function<void(C&, const AnimValue&)> write) {
    PropertyBinding b;
    b.kind = kind;
    b.resolve = [](GameObject& g) -> Object* { return g.GetComponent<C>(); };
    b.read = [read = std::move(read)](Object& o) { return read(static_cast<C&>(o)); };
    b.write = [write = std::move(write)](Object& o, const AnimValue& v) {
        write(static_cast<C&>(o), v);
    };
    return b;
}

}  // namespace km
