#pragma once
// Base of every behaviour attached to a GameObject. The engine calls the hooks below in the
// order written in Engine::Frame; a component overrides only the ones it needs.
//
// Update order: each component class declares its group beside itself with
//   static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Entities;
// Groups run in the order of the enum; inside a group, components run in creation order,
// which content and spawners control. Nothing depends on the order of unrelated groups.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/Object.h"
#include "engine/Ref.h"

namespace km {

class GameObject;
class Transform;
class FieldVisitor;

enum class UpdateGroup : uint8_t {
    Timeouts,
    Store,
    GameState,
    Location,
    EnemyArmy,
    HeroArmy,
    Workshops,
    Entities,
    Weapons,
    Bodies,
    Projectiles,
    Default,
    Presentation,
};

class Component : public Object {
public:
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Default;

    Component() = default;
    ~Component() override = default;

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    // The editable fields, declared once: content loads them, instantiation copies them.
    virtual void Visit(FieldVisitor& /*v*/) {}
    // The content type name, as registered with the component registry ("" if unregistered).
    virtual std::string_view TypeName() const { return {}; }

    GameObject* gameObject() const { return owner_; }
    Transform& transform() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const;
    bool IsDestroying() const { return destroying_; }
    UpdateGroup Group() const { return group_; }
    uint64_t Sequence() const { return sequence_; }

    template <class T>
    T* GetComponent() const;

    // A small number for this component's class, the same for every component of that class;
    // taken on first use, which must come after construction (an attached component).
    uint32_t TypeSlot() const { return typeSlot_ != kNoSlot ? typeSlot_ : TakeTypeSlot(); }

    // The per-frame hooks a class overrides. The scene walks thousands of components three
    // times a frame, and most of them (widgets, sprites, colliders) keep the empty hooks, so
    // it skips those it knows are empty. A class never noted counts as overriding all three.
    static constexpr uint8_t kHookUpdate = 1, kHookLateUpdate = 2, kHookFixedUpdate = 4,
                             kAllHooks = 7;
    template <class T>
    static uint8_t HooksOf();
    static void NoteHooks(std::type_index type, uint8_t hooks);

private:
    friend class GameObject;
    friend class Scene;
    static constexpr uint32_t kNoSlot = std::numeric_limits<uint32_t>::max();
    uint32_t TakeTypeSlot() const;
    static uint8_t HooksOfSlot(uint32_t slot);
    mutable uint32_t typeSlot_ = kNoSlot;
    uint8_t hooks_ = kAllHooks;
    GameObject* owner_ = nullptr;
    UpdateGroup group_ = UpdateGroup::Default;
    uint64_t sequence_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable delivered and OnDisable not yet
    bool destroying_ = false;
};

// What a class does with a hook is known from its declarations alone: `&T::Update` names
// Component's own member only when neither T nor a base between declares one. An override
// the check cannot see (private, or overloaded) counts as one.
template <class T>
uint8_t Component::HooksOf() {
    uint8_t hooks = kAllHooks;
    if constexpr (requires {
                      { &T::Update } -> std::same_as<void (Component::*)()>;
                  })
        hooks = static_cast<uint8_t>(hooks & ~kHookUpdate);
    if constexpr (requires {
                      { &T::LateUpdate } -> std::same_as<void (Component::*)()>;
                  })
        hooks = static_cast<uint8_t>(hooks & ~kHookLateUpdate);
    if constexpr (requires {
                      { &T::FixedUpdate } -> std::same_as<void (Component::*)()>;
                  })
        hooks = static_cast<uint8_t>(hooks & ~kHookFixedUpdate);
    return hooks;
}

// dynamic_cast<T*>(c) for an attached component, remembered per class. The frame asks for
// components by type thousands of times (every selectable walks its parents for canvas groups
// every frame), and a failed dynamic_cast walks the whole class tree comparing type names as
// strings. Where a cast of a given class lands is fixed for that class, so the first cast of
// each class to T is made for real and its result (the offset to the T inside, or none) is
// reused for every later component of the class.
template <class T>
T* ComponentCast(Component* c) {
    if constexpr (std::is_base_of_v<T, Component>) {
        return c;
    } else {
        constexpr std::ptrdiff_t kUnknown = std::numeric_limits<std::ptrdiff_t>::min();
        constexpr std::ptrdiff_t kNotA = kUnknown + 1;
        // Per thread: the cache is filled as it is read.
        thread_local std::vector<std::ptrdiff_t> offsets;
        uint32_t slot = c->TypeSlot();
        if (slot >= offsets.size()) offsets.resize(slot + 1, kUnknown);
        std::ptrdiff_t& offset = offsets[slot];
        if (offset == kUnknown) {
            T* t = dynamic_cast<T*>(c);
            offset = t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : kNotA;
            return t;
        }
        if (offset == kNotA) return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<char*>(c) + offset);
    }
}

}  // namespace km
