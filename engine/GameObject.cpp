/*
 * Keeps the scene tree consistent: poses, parent links, active state and the per-type slots of
 * components. World poses are not stored but worked out on demand by walking parent_ links, so a
 * write touches one node. Active state goes the other way: it is cached in each object and pushed
 * down by PropagateActive, which also tells the Scene which components to wake, enable or disable.
 * Only the type slots are guarded by a lock; the tree itself has none.
 */
#include "engine/GameObject.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "engine/Scene.h"

namespace km {

// ---- Transform ----

// Only the changed transform is stamped, with a count no transform had before: Version()
// takes the latest stamp on the way up, so a moved parent changes every child's version
// without a walk down its whole rig on each write.
void Transform::Touch() {
    version_ = ++changes_;
}

// With an own stamp of 5 and a parent stamped 9 this gives 9; the next write to either is stamped
// higher than both, so the result changes.
uint64_t Transform::Version() const {
    uint64_t v = version_;
    for (const GameObject* p = owner_->parent_; p; p = p->parent_)
        v = std::max(v, p->transform_.version_);
    return v;
}
void Transform::SetLocalPosition(Vector3 p) { localPosition_ = p; Touch(); }
void Transform::SetLocalRotation(Quaternion q) { localRotation_ = q; Touch(); }
void Transform::SetLocalScale(Vector3 s) { localScale_ = s; Touch(); }

Transform* Transform::parent() const {
    return owner_->parent_ ? &owner_->parent_->transform_ : nullptr;
}

Quaternion Transform::rotation() const {
    Quaternion q = localRotation_;
    // Parents multiply from the left, because a child's rotation applies first and the root's
    // last.
    for (GameObject* p = owner_->parent_; p; p = p->parent_) q = p->transform_.localRotation_ * q;
    return q;
}

// Multiplies axis by axis and ignores the rotations between levels, so it is only approximate
// where a rotated child sits under an uneven scale.
Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    for (GameObject* p = owner_->parent_; p; p = p->parent_) s = Vector3::Scale(p->transform_.localScale_, s);
    return s;
}

// Each level scales, then rotates, then moves. With scale 2, no rotation and position (5, 0, 0),
// local (1, 0, 0) becomes (7, 0, 0) in the parent's space.
Vector3 Transform::TransformPoint(Vector3 local) const {
    Vector3 v = local;
    for (const GameObject* g = owner_; g; g = g->parent_) {
        const Transform& t = g->transform_;
        v = t.localPosition_ + t.localRotation_ * Vector3::Scale(t.localScale_, v);
    }
    return v;
}

Vector3 Transform::position() const {
    if (!owner_->parent_) return localPosition_;
    // localPosition_ is already in the parent's space, so the walk starts there and leaves out
    // this node's own scale and rotation.
    return owner_->parent_->transform_.TransformPoint(localPosition_);
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    // Undo the chain from the root down to this node. Bodies and figures ask it many times a
    // frame: the chain sits on the stack unless the hierarchy is unusually deep.
    constexpr size_t kOnStack = 32;
    const Transform* stack[kOnStack];
    std::vector<const Transform*> deep;
    size_t depth = 0;
    for (const GameObject* g = owner_; g; g = g->parent_) ++depth;
    const Transform** chain = stack;
    if (depth > kOnStack) {
        deep.resize(depth);
        chain = deep.data();
    }
    size_t n = 0;
    for (const GameObject* g = owner_; g; g = g->parent_) chain[n++] = &g->transform_;
    Vector3 v = world;
    // The chain was filled from this node upwards, so it is read backwards to start at the root.
    for (size_t i = depth; i-- > 0;) {
        const Transform& t = *chain[i];
        v = t.localRotation_.Inverse() * (v - t.localPosition_);
        // A zero scale has flattened its axis and cannot be undone; 0 stands in and keeps
        // infinities and NaN out of the result.
        v = {t.localScale_.x != 0 ? v.x / t.localScale_.x : 0, t.localScale_.y != 0 ? v.y / t.localScale_.y : 0,
             t.localScale_.z != 0 ? v.z / t.localScale_.z : 0};
    }
    return v;
}

void Transform::SetPosition(Vector3 p) {
    if (!owner_->parent_) {
        SetLocalPosition(p);
        return;
    }
    SetLocalPosition(owner_->parent_->transform_.InverseTransformPoint(p));
}

void Transform::SetRotation(Quaternion q) {
    Quaternion parentRot = owner_->parent_ ? owner_->parent_->transform_.rotation() : Quaternion{};
    // World rotation is parentRot * local, so the parent's inverse goes on the left to solve for
    // local.
    SetLocalRotation(parentRot.Inverse() * q);
}

size_t Transform::childCount() const { return owner_->children_.size(); }
Transform* Transform::GetChild(size_t i) const {
    return i < owner_->children_.size() ? &owner_->children_[i]->transform_ : nullptr;
}

// The world pose must be read before the link changes, since afterwards both calls would walk the
// new chain. Only position and rotation are kept; the local scale stays as it is, so the world
// scale may change. A null parent makes the object a root.
void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    Vector3 worldPos = position();
    Quaternion worldRot = rotation();
    owner_->SetParentInternal(parent ? parent->owner_ : nullptr);
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
    }
    // Needed when the local pose is left alone: the new ancestors may carry older stamps, and
    // Version() could otherwise miss the move.
    Touch();
}

// Takes one part per turn: ".." steps up, "." and empty parts stay put, so "A//B" finds the same
// as "A/B". An empty path gives this transform, and ".." at a root gives null. Among children with
// the same name the first wins, active or not.
Transform* Transform::Find(std::string_view path) const {
    const GameObject* node = owner_;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        if (part == "..") {
            next = node->parent_;
        } else if (part == "." || part.empty()) {
            next = node;
        } else {
            for (auto* ch : node->children_)
                if (ch->name_ == part) { next = ch; break; }
        }
        if (!next) return nullptr;
        node = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(&node->transform_);
}

// ---- Component ----

Transform& Component::transform() const { return owner_->transform_; }

namespace {
// Shared by every thread that casts; each component asks once, so a lock is cheap enough.
struct TypeSlots {
    std::mutex lock;
    std::unordered_map<std::type_index, uint32_t> slots;
    std::vector<uint8_t> hooks;  // by slot

    // The caller must hold the lock. A new type gets the map's size before insertion (0, 1, 2,
    // ...), and hooks grows in the same step, so each slot is a valid index into it. A type starts
    // with all hooks until NoteHooks narrows them.
    uint32_t SlotLocked(std::type_index type) {
        auto [it, added] = slots.try_emplace(type, static_cast<uint32_t>(slots.size()));
        if (added) hooks.push_back(Component::kAllHooks);
        return it->second;
    }
};
TypeSlots& TheTypeSlots() {
    static TypeSlots t;
    return t;
}
}  // namespace

// Must not run from a base constructor: typeid would name the base there, and the wrong slot would
// be stored.
uint32_t Component::TakeTypeSlot() const {
    TypeSlots& t = TheTypeSlots();
    std::lock_guard hold(t.lock);
    typeSlot_ = t.SlotLocked(std::type_index(typeid(*this)));
    return typeSlot_;
}

void Component::NoteHooks(std::type_index type, uint8_t hooks) {
    TypeSlots& t = TheTypeSlots();
    std::lock_guard hold(t.lock);
    t.hooks[t.SlotLocked(type)] = hooks;
}

uint8_t Component::HooksOfSlot(uint32_t slot) {
    TypeSlots& t = TheTypeSlots();
    std::lock_guard hold(t.lock);
    return slot < t.hooks.size() ? t.hooks[slot] : kAllHooks;
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->activeInHierarchy();
}

// Before the component has awoken, or while its object is inactive, switching it on only stores
// the flag; PropagateActive reads it once the object becomes active.
void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (!owner_ || !awoken_) return;
    if (on && owner_->activeInHierarchy()) owner_->scene_->Enable(this);
    if (!on) owner_->scene_->Disable(this);
}

// ---- GameObject ----

GameObject::GameObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {
    transform_.owner_ = this;
}

// Frees the components it owns; children_ holds plain pointers and frees nothing.
GameObject::~GameObject() = default;


// Owner, group and storage are set before Register, so the Scene receives a component that can
// already reach its object.
void GameObject::Attach(std::unique_ptr<Component> c, UpdateGroup group) {
    Component* raw = c.get();
    raw->owner_ = this;
    raw->group_ = group;
    components_.push_back(std::move(c));
    scene_->Register(raw);
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    bool was = activeInHierarchy_;
    activeSelf_ = active;
    PropagateActive(was);
}

// wasActive is the effective state before the change; the caller must save it, because the cached
// flag is overwritten here. Switching an object under an inactive parent ends at the comparison,
// with no component told.
void GameObject::PropagateActive(bool wasActive) {
    bool now = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    activeInHierarchy_ = now;
    // Unchanged here means unchanged for every descendant too.
    if (now == wasActive) return;
    // Walk a copy: a hook may add components or children.
    std::vector<Component*> comps;
    for (auto& c : components_) comps.push_back(c.get());
    for (auto* c : comps) {
        // Tested at each turn rather than while copying, since an earlier hook may have marked
        // this one.
        if (c->destroying_) continue;
        if (now) {
            // Waking comes before enabling, and a component that has still not awoken is not
            // enabled here.
            scene_->WakeIfReady(c);
            if (c->awoken_ && c->enabled_) scene_->Enable(c);
        } else {
            scene_->Disable(c);
        }
    }
    // A child that is active itself shared this object's old state, so wasActive holds for it too;
    // one switched off stays inactive either way and is skipped.
    std::vector<GameObject*> kids = children_;
    for (auto* ch : kids)
        if (ch->activeSelf_) ch->PropagateActive(wasActive);
}

// The new parent must not be this object or one below it, as a cycle would make the walks up
// parent_ endless. An object sits in exactly one list, its parent's children or the scene's roots,
// and joins the new one at the end.
void GameObject::SetParentInternal(GameObject* parent) {
    if (parent == parent_) return;
    for (GameObject* p = parent; p; p = p->parent_)
        assert(p != this && "a GameObject cannot become its own descendant");
    bool was = activeInHierarchy_;
    auto& fromList = parent_ ? parent_->children_ : scene_->roots_;
    fromList.erase(std::remove(fromList.begin(), fromList.end(), this), fromList.end());
    parent_ = parent;
    (parent_ ? parent_->children_ : scene_->roots_).push_back(this);
    PropagateActive(was);
}

}  // namespace km
