#pragma once
// A node of the scene: a name, an active flag, a collision layer, a transform, children and
// components. The Scene owns every GameObject; components and children are reached through it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace km {

class Scene;

class Transform {
public:
    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    void SetLocalPosition(Vector3 p);
    void SetLocalRotation(Quaternion q);
    void SetLocalScale(Vector3 s);

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 lossyScale() const;
    void SetPosition(Vector3 p);
    void SetRotation(Quaternion q);

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;

    Transform* parent() const;
    GameObject* gameObject() const { return owner_; }
    size_t childCount() const;
    Transform* GetChild(size_t i) const;
    // Keeps the world position when worldPositionStays (the usual case for re-parenting).
    void SetParent(Transform* parent, bool worldPositionStays = true);
    // Child by "A/B/C" path relative to this transform; nullptr if absent.
    Transform* Find(std::string_view path) const;

    // Changes with every change of this transform or of one above it, and only then; the
    // physics facade uses it to notice moves.
    uint64_t Version() const;
    // Bumped on every change of any transform or layer: "has anything moved since?" in one
    // comparison, for queries that would otherwise look at every object.
    static uint64_t ChangeCount() { return changes_; }

private:
    friend class GameObject;
    void Touch();
    GameObject* owner_ = nullptr;
    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_{1, 1, 1};
    uint64_t version_ = 0;  // the change count at this transform's own last change
    static inline uint64_t changes_ = 0;
};

class GameObject : public Object {
public:
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    int layer() const { return layer_; }
    void SetLayer(int layer) {
        if (layer == layer_) return;
        layer_ = layer;
        ++Transform::changes_;
    }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }

    bool activeSelf() const { return activeSelf_; }
    // Cached: the update walk asks it for every component every frame.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool IsDestroying() const { return destroying_; }

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static const bool noted = (Component::NoteHooks(typeid(T), Component::HooksOf<T>()), true);
        (void)noted;
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c), T::kUpdateGroup);
        return raw;
    }
    // Attaches an already-built component (content instantiation); Awake follows the usual rules.
    Component* AddComponent(std::unique_ptr<Component> c, UpdateGroup group) {
        Component* raw = c.get();
        Attach(std::move(c), group);
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroying_)
                if (auto* t = ComponentCast<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy())
            if (auto* t = GetComponent<T>()) return t;
        for (auto* ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : components_)
            if (!c->destroying_)
                if (auto* t = ComponentCast<T>(c.get())) out.push_back(t);
        for (auto* ch : children_) ch->GetComponentsInChildren<T>(out, includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* g = this; g; g = g->parent_)
            if (auto* t = g->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // "Don't destroy on load": survives Scene::Clear (services and the store).
    void SetPersistent(bool p) { persistent_ = p; }
    bool persistent() const { return persistent_; }

private:
    friend class Scene;
    friend class Transform;
    friend class Component;
    explicit GameObject(Scene& scene, std::string name);
    void Attach(std::unique_ptr<Component> c, UpdateGroup group);
    void PropagateActive(bool wasActive);
    void SetParentInternal(GameObject* parent);

    Scene* scene_;
    size_t sceneIndex_ = 0;  // slot in Scene::owned_
    std::string name_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;  // activeSelf_ and every ancestor's activeSelf_
    bool destroying_ = false;
    bool persistent_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Transform transform_;
};

template <class T>
T* Component::GetComponent() const {
    return owner_ ? owner_->GetComponent<T>() : nullptr;
}

}  // namespace km
