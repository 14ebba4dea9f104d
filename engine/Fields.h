#pragma once
// Field visitors: a component declares its editable fields once,
//
//   void Visit(FieldVisitor& v) override {
//       v.Field("speed", speed);
//       v.Field("weapon", weapon);   // Ref<Weapon>: a path inside the template
//       v.Field("effects", effects); // std::vector<std::unique_ptr<StatusEffect>>, each with
//       "type"
//   }
//
// and the same declaration loads it from content, writes it back out and copies it when an
// object is cloned. Supported field types: bool, int, int64_t, float, double, std::string,
// Vector2, Vector3, Color, enums (by name when EnumNames<E> is specialised, else by number),
// Ref<T> to objects or components, std::vector of any of these, nested structs with a
// Visit(FieldVisitor&) member, std::map<std::string, T>, and lists of polymorphic records
// (std::vector<std::unique_ptr<Base>>) whose Base is registered with RecordRegistry.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace km {

class GameObject;
class Component;

// Specialise to read and write an enum by name: template<> struct EnumNames<Side> {
//   static constexpr std::string_view names[] = {"Left", "Right"}; };
template <class E>
struct EnumNames;

// Factories for a family of polymorphic records keyed by their "type" text.
template <class Base>
class RecordRegistry {
public:
    using Factory = std::function<std::unique_ptr<Base>()>;
    static void Register(std::string name, Factory f) { Map()[std::move(name)] = std::move(f); }
    static std::unique_ptr<Base> Create(std::string_view name) {
        auto it = Map().find(std::string(name));
        return it == Map().end() ? nullptr : it->second();
    }

private:
    static std::map<std::string, Factory>& Map() {
        static std::map<std::string, Factory> m;
        return m;
    }
};

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;
    virtual bool IsReading() const = 0;

    template <class T>
    void Field(std::string_view name, T& value) {
        if (!Enter(name)) return;
        VisitValue(value);
        Leave();
    }

    // A text field that names another template ("battle/projectiles/arrow"): readers check
    // that it exists when the content loads, so a misspelt id stops start-up instead of
    // failing quietly each time something is spawned. Empty means none.
    void TemplateField(std::string_view name, std::string& id) {
        if (!Enter(name)) return;
        TemplateIdValue(id);
        Leave();
    }
    void TemplateField(std::string_view name, std::vector<std::string>& ids) {
        if (!Enter(name)) return;
        size_t n = BeginArray(ids.size());
        if (IsReading()) ids.assign(n, std::string());
        for (size_t i = 0; i < n && i < ids.size(); ++i) {
            EnterElement(i);
            TemplateIdValue(ids[i]);
            LeaveElement();
        }
        EndArray();
        Leave();
    }
    virtual void TemplateIdValue(std::string& id) { Value(id); }

    // Reports bad content at the current path (readers turn it into a load error).
    virtual void Error(std::string_view message) = 0;

    // ---- the primitive layer implemented by each visitor ----
    virtual bool Enter(std::string_view name) = 0;  // false: absent, keep the default
    virtual void Leave() = 0;
    virtual void Value(bool& v) = 0;
    virtual void Value(int& v) = 0;
    virtual void Value(int64_t& v) = 0;
    virtual void Value(float& v) = 0;
    virtual void Value(double& v) = 0;
    virtual void Value(std::string& v) = 0;
    virtual void Value(Vector2& v) = 0;
    virtual void Value(Vector3& v) = 0;
    virtual void Value(Color& v) = 0;
    virtual void EnumValue(int& v, std::span<const std::string_view> names) = 0;
    // A reference: `assign` receives the object the stored path leads to (or nullptr) and the
    // component type the path names ("Body/Hand:Weapon"; empty when it names none), and says
    // whether it found what the field needs there; `current` is the object referred to now,
    // for writing.
    using ReferenceAssign = std::function<bool(GameObject*, std::string_view componentType)>;
    virtual void Reference(GameObject* current, ReferenceAssign assign) = 0;
    virtual size_t BeginArray(size_t currentSize) = 0;
    virtual void EnterElement(size_t index) = 0;
    virtual void LeaveElement() = 0;
    virtual void EndArray() = 0;
    // Maps: keys of the current node (reading) or the given keys (writing).
    virtual std::vector<std::string> BeginMap(const std::vector<std::string>& currentKeys) = 0;
    virtual void EndMap() = 0;
    virtual void BeginStruct() = 0;
    virtual void EndStruct() = 0;
    virtual void TypeTag(std::string& typeName) = 0;

    template <class T>
    void VisitValue(T& x);
};

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsUniquePtr : std::false_type {};
template <class T>
struct IsUniquePtr<std::unique_ptr<T>> : std::true_type {
    using Element = T;
};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};
template <class T>
struct IsStringMap : std::false_type {};
template <class V>
struct IsStringMap<std::map<std::string, V>> : std::true_type {};
template <class E>
concept HasEnumNames = requires {
    EnumNames<E>::names;
};

template <class T>
GameObject* ObjectOf(T* p) {
    if constexpr (std::is_base_of_v<GameObject, T>)
        return p;
    else
        return p->gameObject();
}
// The field's target on `g`: the object itself, or its first component of the field's kind,
// or, when the path names a type, its first component of that type if it is of the kind.
template <class T>
T* Pick(GameObject* g, std::string_view type) {
    if constexpr (std::is_same_v<T, GameObject>) {
        return type.empty() ? g : nullptr;
    } else {
        if (type.empty()) return g->GetComponent<T>();
        for (auto& c : g->components())
            if (!c->IsDestroying() && c->TypeName() == type) return ComponentCast<T>(c.get());
        return nullptr;
    }
}
}  // namespace detail

template <class T>
void FieldVisitor::VisitValue(T& x) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, int64_t> ||
                  std::is_same_v<T, float> || std::is_same_v<T, double> ||
                  std::is_same_v<T, std::string> || std::is_same_v<T, Vector2> ||
                  std::is_same_v<T, Vector3> || std::is_same_v<T, Color>) {
        Value(x);
    } else if constexpr (std::is_enum_v<T>) {
        int v = static_cast<int>(x);
        if constexpr (detail::HasEnumNames<T>) {
            EnumValue(v, std::span<const std::string_view>(EnumNames<T>::names));
        } else {
            EnumValue(v, {});
        }
        x = static_cast<T>(v);
    } else if constexpr (detail::IsRef<T>::value) {
        using Target = typename detail::IsRef<T>::Target;
        Target* now = x.Get();
        Reference(now ? detail::ObjectOf(now) : nullptr,
                  [&x](GameObject* g, std::string_view type) {
                      Target* t = g ? detail::Pick<Target>(g, type) : nullptr;
                      x = Ref<Target>(t);
                      return t != nullptr;
                  });
    } else if constexpr (detail::IsVector<T>::value) {
        using E = typename T::value_type;
        size_t n = BeginArray(x.size());
        if (IsReading()) {
            if constexpr (detail::IsUniquePtr<E>::value) {
                x.clear();
                x.resize(n);
            } else {
                x.assign(n, E{});
            }
        }
        for (size_t i = 0; i < n && i < x.size(); ++i) {
            EnterElement(i);
            if constexpr (detail::IsUniquePtr<E>::value) {
                using Base = typename detail::IsUniquePtr<E>::Element;
                BeginStruct();
                std::string type = x[i] ? std::string(x[i]->TypeName()) : std::string();
                TypeTag(type);
                if (IsReading()) {
                    x[i] = RecordRegistry<Base>::Create(type);
                    if (!x[i]) Error("unknown type '" + type + "'");
                }
                if (x[i]) x[i]->Visit(*this);
                EndStruct();
            } else {
                VisitValue(x[i]);
            }
            LeaveElement();
        }
        EndArray();
        if (IsReading())
            std::erase_if(x, [](auto& e) {
                if constexpr (detail::IsUniquePtr<E>::value)
                    return e == nullptr;
                else
                    return false;
            });
    } else if constexpr (detail::IsStringMap<T>::value) {
        std::vector<std::string> keys;
        for (auto& [k, _] : x) keys.push_back(k);
        std::vector<std::string> visitKeys = BeginMap(keys);
        for (auto& k : visitKeys) {
            if (!Enter(k)) continue;
            VisitValue(x[k]);
            Leave();
        }
        EndMap();
    } else if constexpr (requires { x.Visit(*this); }) {
        BeginStruct();
        x.Visit(*this);
        EndStruct();
    } else {
        static_assert(sizeof(T) == 0, "this field type has no visitor support");
    }
}

}  // namespace km
