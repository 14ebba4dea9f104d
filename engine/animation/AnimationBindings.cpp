/*
 * Holds one process-wide table from property names to the functions that read and write them,
 * filled with the transform, active flag and sprite entries on first use. Find looks a name up
 * there and, for an element such as "color.a", derives a binding from the whole property and adds
 * it to the same table. Write then sets a value on the object a binding resolved, directly for
 * entries tagged with a BuiltInTarget and through the binding's own function for the rest. Since
 * Find may insert, even lookups must not run at the same time on several threads.
 */
#include "engine/animation/AnimationBindings.h"

#include <cmath>
#include <map>

#include "engine/GameObject.h"
#include "engine/render/SpriteRenderer.h"

namespace km {
namespace {

// Folds an angle into the range above -180 up to and including 180: 350 becomes -10, 540 becomes
// 180, and -180 becomes 180.
float Signed180(float deg) {
    float d = std::fmod(deg, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

// Quaternion::AngleAxis about a unit axis; sin(+-0) is +-0 and cos(+-0) is 1 exactly, so a
// zero turn skips the library call and keeps every bit (and the sign of every zero).
Quaternion TurnAbout(float degrees, float ax, float ay, float az) {
    // A quaternion holds the half angle: a turn of 90 degrees gives h of about 0.785, so s and c
    // are both about 0.707.
    float h = degrees * kDeg2Rad * 0.5f;
    float s = h, c = 1.0f;
    if (h != 0.0f) {
        s = std::sin(h);
        c = std::cos(h);
    }
    return {ax * s, ay * s, az * s, c};
}

using Table = std::map<std::string, PropertyBinding, std::less<>>;

using AnimationBindings::OnComponent;
using AnimationBindings::OnObject;

Table MakeBuiltIns() {
    Table m;
    m["position"] = OnObject(
        AnimValueKind::Vector3, [](GameObject& g) { return AnimValue::Of(g.transform().localPosition()); },
        [](GameObject& g, const AnimValue& v) { g.transform().SetLocalPosition(v.AsVector3()); });
    // Tags must be set before the loop below copies the entries, or the longer names would miss
    // the direct path in Write.
    m["position"].builtIn = BuiltInTarget::Position;
    PropertyBinding rotation = OnObject(
        AnimValueKind::Vector3,
        [](GameObject& g) {
            Vector3 e = g.transform().localRotation().EulerAngles();
            return AnimValue::Of(Vector3{Signed180(e.x), Signed180(e.y), Signed180(e.z)});
        },
        [](GameObject& g, const AnimValue& v) {
            g.transform().SetLocalRotation(AnimationBindings::RotationOf(v.AsVector3()));
        });
    // ElementOf copies this flag, so a curve on "rotation.z" alone also blends as an angle.
    rotation.angles = true;
    rotation.builtIn = BuiltInTarget::Rotation;
    m["rotation"] = std::move(rotation);
    m["scale"] = OnObject(
        AnimValueKind::Vector3, [](GameObject& g) { return AnimValue::Of(g.transform().localScale()); },
        [](GameObject& g, const AnimValue& v) { g.transform().SetLocalScale(v.AsVector3()); });
    m["scale"].builtIn = BuiltInTarget::Scale;
    m["active"] = OnObject(
        AnimValueKind::Bool, [](GameObject& g) { return AnimValue::Of(g.activeSelf()); },
        [](GameObject& g, const AnimValue& v) { g.SetActive(v.AsBool()); });
    m["active"].builtIn = BuiltInTarget::Active;

    m["sprite"] = OnComponent<SpriteRenderer>(
        AnimValueKind::Text,
        [](SpriteRenderer& s) {
            // The rest value must outlive the call: the renderer keeps its id string.
            AnimValue v;
            v.text = &s.sprite();
            return v;
        },
        [](SpriteRenderer& s, const AnimValue& v) {
            // A null text leaves the sprite as it is, and an unchanged id makes no SetSprite call.
            if (v.text && *v.text != s.sprite()) s.SetSprite(*v.text);
        });
    m["color"] = OnComponent<SpriteRenderer>(
        AnimValueKind::Color, [](SpriteRenderer& s) { return AnimValue::Of(s.color()); },
        [](SpriteRenderer& s, const AnimValue& v) { s.SetColor(v.AsColor()); });
    m["flipX"] = OnComponent<SpriteRenderer>(
        AnimValueKind::Bool, [](SpriteRenderer& s) { return AnimValue::Of(s.flipX()); },
        [](SpriteRenderer& s, const AnimValue& v) { s.SetFlipX(v.AsBool()); });
    // An int travels as a float here; lround rounds halves away from zero, so 2.5 gives 3 and -2.5
    // gives -3.
    m["sortingOrder"] = OnComponent<SpriteRenderer>(
        AnimValueKind::Float, [](SpriteRenderer& s) { return AnimValue::Of(static_cast<float>(s.sortingOrder())); },
        [](SpriteRenderer& s, const AnimValue& v) { s.SetSortingOrder(static_cast<int>(std::lround(v.f[0]))); });
    m["enabled"] = OnComponent<SpriteRenderer>(
        AnimValueKind::Bool, [](SpriteRenderer& s) { return AnimValue::Of(s.enabled()); },
        [](SpriteRenderer& s, const AnimValue& v) { s.SetEnabled(v.AsBool()); });

    // The same properties under the names a property path gives them.
    for (auto [path, name] : {std::pair{"Transform.position", "position"},
                              {"Transform.rotation", "rotation"},
                              {"Transform.scale", "scale"},
                              {"GameObject.active", "active"},
                              {"SpriteRenderer.sprite", "sprite"},
                              {"SpriteRenderer.color", "color"},
                              {"SpriteRenderer.flipX", "flipX"},
                              {"SpriteRenderer.sortingOrder", "sortingOrder"},
                              {"SpriteRenderer.enabled", "enabled"}})
        m[path] = m[name];
    return m;
}

// Being a local static, the table is filled before its first caller sees it, even when that is a
// Register run during another file's static initialisation.
Table& Bindings() {
    static Table table = MakeBuiltIns();
    return table;
}

// The 0 for floats, bools and texts makes ElementIndex refuse every suffix on them.
int ElementCount(AnimValueKind k) {
    switch (k) {
        case AnimValueKind::Vector2:
            return 2;
        case AnimValueKind::Vector3:
            return 3;
        case AnimValueKind::Color:
            return 4;
        default:
            return 0;
    }
}

// The element of a vector or colour that a one-letter suffix names, or -1.
int ElementIndex(std::string_view letter, AnimValueKind kind) {
    static constexpr std::string_view kVector = "xyzw", kColor = "rgba";
    if (letter.size() != 1) return -1;
    // Colours try "rgba" first and then "xyzw", so "color.x" is red. The count check rejects
    // letters the kind lacks: "z" on a Vector2 is index 2 of 2 and gives -1.
    size_t i = (kind == AnimValueKind::Color ? kColor : kVector).find(letter[0]);
    if (i == std::string_view::npos && kind == AnimValueKind::Color) i = kVector.find(letter[0]);
    return i != std::string_view::npos && static_cast<int>(i) < ElementCount(kind)
               ? static_cast<int>(i)
               : -1;
}

// A float binding for one element of `whole`: it reads the whole value and writes it back
// with the one element changed.
PropertyBinding ElementOf(const PropertyBinding& whole, int element) {
    // builtIn stays None on purpose: with the whole property's tag, Write would take the single
    // float for a full vector. Writing 5 to y of (1, 2, 3) reads all three and writes (1, 5, 3).
    PropertyBinding b;
    b.kind = AnimValueKind::Float;
    b.angles = whole.angles;
    b.resolve = whole.resolve;
    b.read = [read = whole.read, element](Object& o) { return AnimValue::Of(read(o).f[element]); };
    b.write = [read = whole.read, write = whole.write, element](Object& o, const AnimValue& v) {
        AnimValue all = read(o);
        if (all.f[element] == v.f[0]) return;
        all.f[element] = v.f[0];
        write(o, all);
    };
    return b;
}

}  // namespace

PropertyBinding AnimationBindings::OnObject(
    AnimValueKind kind, std::function<AnimValue(GameObject&)> read,
    std::function<void(GameObject&, const AnimValue&)> write) {
    PropertyBinding b;
    b.kind = kind;
    // The casts below are unchecked, so read and write must be given the object that resolve
    // returned.
    b.resolve = [](GameObject& g) -> Object* { return &g; };
    b.read = [read = std::move(read)](Object& o) { return read(static_cast<GameObject&>(o)); };
    b.write = [write = std::move(write)](Object& o, const AnimValue& v) {
        write(static_cast<GameObject&>(o), v);
    };
    return b;
}

// Quaternion products depend on order, so the factors can't be swapped. For (0, 0, 90) only the
// last one calls sine and cosine.
Quaternion AnimationBindings::RotationOf(Vector3 e) {
    // Quaternion::Euler's order: y, then x, then z.
    return TurnAbout(e.y, 0.0f, 1.0f, 0.0f) * TurnAbout(e.x, 1.0f, 0.0f, 0.0f) * TurnAbout(e.z, 0.0f, 0.0f, 1.0f);
}

void AnimationBindings::Write(const PropertyBinding& binding, Object& target, const AnimValue& value) {
    // The built-in bindings resolve to the object itself (see OnObject).
    switch (binding.builtIn) {
        case BuiltInTarget::Position:
            // Keep these cases in step with the lambdas in MakeBuiltIns, which element bindings
            // still call.
            static_cast<GameObject&>(target).transform().SetLocalPosition(value.AsVector3());
            return;
        case BuiltInTarget::Rotation:
            static_cast<GameObject&>(target).transform().SetLocalRotation(RotationOf(value.AsVector3()));
            return;
        case BuiltInTarget::Scale:
            static_cast<GameObject&>(target).transform().SetLocalScale(value.AsVector3());
            return;
        case BuiltInTarget::Active:
            static_cast<GameObject&>(target).SetActive(value.AsBool());
            return;
        case BuiltInTarget::None:
            break;
    }
    // Sprite, element and registered bindings end here; an empty `write` would throw
    // std::bad_function_call.
    binding.write(target, value);
}

// Registering a known name overwrites its entry in place, so pointers from Find then see the new
// functions. Longer names and elements copied from it earlier keep the old ones.
void AnimationBindings::Register(std::string property, PropertyBinding binding) {
    Bindings()[std::move(property)] = std::move(binding);
}

const PropertyBinding* AnimationBindings::Find(std::string_view property) {
    Table& table = Bindings();
    if (auto it = table.find(property); it != table.end()) return &it->second;
    // "Image.color.a": an element of a registered property, made on first use and kept, so
    // every curve naming it shares one binding (and one animator slot).
    size_t dot = property.rfind('.');
    // Splitting at the last dot comes after the full lookup, so "Transform.position" is found
    // whole and only "Transform.position.y" is split.
    if (dot == std::string_view::npos) return nullptr;
    auto whole = table.find(property.substr(0, dot));
    if (whole == table.end()) return nullptr;
    int element = ElementIndex(property.substr(dot + 1), whole->second.kind);
    if (element < 0) return nullptr;
    // Inserting into a std::map moves no other entry, which keeps `whole` and pointers handed out
    // before valid.
    return &table.emplace(std::string(property), ElementOf(whole->second, element)).first->second;
}

}  // namespace km
