#pragma once
// Base of every behaviour attached to a GameObject. The engine calls the hooks below in the
// order written in Engine::Frame; a component overrides only the ones it needs.
//
// Update order: each component class declares its group beside itself with
//   static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Entities;
// Groups run in the order of the enum; inside a group, components run in creation order,
// which content and spawners control. Nothing depends on the order of unrelated groups.

#include <cstdint>
#include <string>
#include <string_view>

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

private:
    friend class GameObject;
    friend class Scene;
    GameObject* owner_ = nullptr;
    UpdateGroup group_ = UpdateGroup::Default;
    uint64_t sequence_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable delivered and OnDisable not yet
    bool destroying_ = false;
};

}  // namespace km
