#include "engine/animation/AnimationBindings.h"

#include <cmath>
#include <map>

#include "engine/GameObject.h"
#include "engine/render/SpriteRenderer.h"

namespace km {
namespace {

float Signed180(float deg) {
    float d = std::fmod(deg, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

PropertyBinding OnObject(AnimValueKind kind, std::function<AnimValue(GameObject&)> read,
                         std::function<void(GameObject&, const AnimValue&)> write) {
    PropertyBinding b;
    b.kind = kind;
    b.resolve = [](GameObject& g) -> Object* { return &g; };
    b.read = [read](Object& o) { return read(static_cast<GameObject&>(o)); };
    b.write = [write](Object& o, const AnimValue& v) { write(static_cast<GameObject&>(o), v); };
    return b;
}

template <class C>
PropertyBinding OnComponent(AnimValueKind kind, std::function<AnimValue(C&)> read,
                            std::function<void(C&, const AnimValue&)> write) {
    PropertyBinding b;
    b.kind = kind;
    b.resolve = [](GameObject& g) -> Object* { return g.GetComponent<C>(); };
    b.read = [read](Object& o) { return read(static_cast<C&>(o)); };
    b.write = [write](Object& o, const AnimValue& v) { write(static_cast<C&>(o), v); };
    return b;
}

std::map<std::string, PropertyBinding, std::less<>> MakeBuiltIns() {
    std::map<std::string, PropertyBinding, std::less<>> m;
    m["position"] = OnObject(
        AnimValueKind::Vector3, [](GameObject& g) { return AnimValue::Of(g.transform().localPosition()); },
        [](GameObject& g, const AnimValue& v) { g.transform().SetLocalPosition(v.AsVector3()); });
    PropertyBinding rotation = OnObject(
        AnimValueKind::Vector3,
        [](GameObject& g) {
            Vector3 e = g.transform().localRotation().EulerAngles();
            return AnimValue::Of(Vector3{Signed180(e.x), Signed180(e.y), Signed180(e.z)});
        },
        [](GameObject& g, const AnimValue& v) { g.transform().SetLocalRotation(Quaternion::Euler(v.AsVector3())); });
    rotation.angles = true;
    m["rotation"] = std::move(rotation);
    m["scale"] = OnObject(
        AnimValueKind::Vector3, [](GameObject& g) { return AnimValue::Of(g.transform().localScale()); },
        [](GameObject& g, const AnimValue& v) { g.transform().SetLocalScale(v.AsVector3()); });
    m["active"] = OnObject(
        AnimValueKind::Bool, [](GameObject& g) { return AnimValue::Of(g.activeSelf()); },
        [](GameObject& g, const AnimValue& v) { g.SetActive(v.AsBool()); });

    m["sprite"] = OnComponent<SpriteRenderer>(
        AnimValueKind::Text,
        [](SpriteRenderer& s) {
            // The rest value must outlive the call: the renderer keeps its id string.
            AnimValue v;
            v.text = &s.sprite();
            return v;
        },
        [](SpriteRenderer& s, const AnimValue& v) {
            if (v.text && *v.text != s.sprite()) s.SetSprite(*v.text);
        });
    m["color"] = OnComponent<SpriteRenderer>(
        AnimValueKind::Color, [](SpriteRenderer& s) { return AnimValue::Of(s.color()); },
        [](SpriteRenderer& s, const AnimValue& v) { s.SetColor(v.AsColor()); });
    m["flipX"] = OnComponent<SpriteRenderer>(
        AnimValueKind::Bool, [](SpriteRenderer& s) { return AnimValue::Of(s.flipX()); },
        [](SpriteRenderer& s, const AnimValue& v) { s.SetFlipX(v.AsBool()); });
    m["sortingOrder"] = OnComponent<SpriteRenderer>(
        AnimValueKind::Float, [](SpriteRenderer& s) { return AnimValue::Of(static_cast<float>(s.sortingOrder())); },
        [](SpriteRenderer& s, const AnimValue& v) { s.SetSortingOrder(static_cast<int>(std::lround(v.f[0]))); });
    m["enabled"] = OnComponent<SpriteRenderer>(
        AnimValueKind::Bool, [](SpriteRenderer& s) { return AnimValue::Of(s.enabled()); },
        [](SpriteRenderer& s, const AnimValue& v) { s.SetEnabled(v.AsBool()); });
    return m;
}

std::map<std::string, PropertyBinding, std::less<>>& Table() {
    static std::map<std::string, PropertyBinding, std::less<>> table = MakeBuiltIns();
    return table;
}

}  // namespace

void AnimationBindings::Register(std::string property, PropertyBinding binding) {
    Table()[std::move(property)] = std::move(binding);
}

const PropertyBinding* AnimationBindings::Find(std::string_view property) {
    auto it = Table().find(property);
    return it == Table().end() ? nullptr : &it->second;
}

}  // namespace km
