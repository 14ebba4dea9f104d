/*
 * Owns a scene's objects and drives their components through life. Register queues a component for
 * Start and wakes it, RunStart files it into the sorted run lists, and the Run methods call the
 * hooks from there. Destroy only marks and queues; FlushDestroyed does the real work, though
 * DestroyImmediate can do it at once. Callbacks may create or destroy things at nearly any point,
 * so removal leaves null holes in the lists, which are closed later, and queues are swapped out
 * before they are walked.
 */
#include "engine/Scene.h"

#include <algorithm>
#include <cassert>

namespace km {
namespace {
Scene* gActive = nullptr;

// Orders by group, then by registration. Sequence numbers are not reused within a scene, so no two
// of its components tie. Both arguments are dereferenced, so holes must be skipped or erased
// first.
bool Before(const Component* a, const Component* b) {
    if (a->Group() != b->Group()) return a->Group() < b->Group();
    return a->Sequence() < b->Sequence();
}

// The list of each hook bit.
constexpr uint8_t kRunHooks[] = {Component::kHookUpdate, Component::kHookLateUpdate,
                                 Component::kHookFixedUpdate};
// The result must match the position of the same hook in kRunHooks, because RunStart fills the
// lists by that array and ForEachRunnable reads them by this function.
int RunListOf(uint8_t hook) {
    return hook == Component::kHookUpdate ? 0 : hook == Component::kHookLateUpdate ? 1 : 2;
}
}  // namespace

Scene::Scene() : previousActive_(gActive) { gActive = this; }

Scene::~Scene() {
    // Works on a copy, as DestroyNow removes each root from roots_. All trees are marked before
    // the first callback runs, and this scene stays the active one until the callbacks are done.
    std::vector<GameObject*> roots = roots_;
    for (auto* g : roots) MarkDestroying(g);
    for (auto* g : roots) DestroyNow(g);
    owned_.clear();
    if (gActive == this) gActive = previousActive_;
}

Scene* Scene::Active() { return gActive; }

GameObject* Scene::CreateObject(std::string name, GameObject* parent) {
    auto g = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
    GameObject* raw = g.get();
    // Remembers the place in owned_, so DestroyNow can remove the object without a search.
    raw->sceneIndex_ = owned_.size();
    owned_.push_back(std::move(g));
    ++objectCount_;
    if (parent) {
        raw->parent_ = parent;
        raw->activeInHierarchy_ = parent->activeInHierarchy_;
        parent->children_.push_back(raw);
    } else {
        roots_.push_back(raw);
    }
    return raw;
}

GameObject* Scene::Find(std::string_view name) const {
    for (auto* g : roots_)
        if (g->name() == name && !g->IsDestroying()) return g;
    return nullptr;
}

void Scene::Register(Component* c) {
    c->sequence_ = nextSequence_++;
    c->hooks_ = Component::HooksOfSlot(c->TypeSlot());
    // Queued before waking, so that if Awake destroys the component at once, DestroyComponentNow
    // finds the entry and blanks it.
    pendingStart_.push_back(c);
    if (awakeSuspended_ > 0) {
        pendingAwake_.push_back(c);
        return;
    }
    WakeIfReady(c);
}

void Scene::ResumeAwake() {
    assert(awakeSuspended_ > 0);
    // Suspensions nest: at a count of 2 the first call only lowers it to 1, and the waiting
    // components wake on the second.
    if (--awakeSuspended_ > 0) return;
    std::vector<Component*> waiting;
    waiting.swap(pendingAwake_);
    for (auto* c : waiting) {
        Ref<Component> alive(c);  // an earlier Awake may have destroyed it at once
        if (alive.Get()) WakeIfReady(c);
    }
}

void Scene::WakeIfReady(Component* c) {
    if (c->awoken_ || c->destroying_ || awakeSuspended_ > 0) return;
    // An inactive owner leaves awoken_ unset, so a later call can still wake the component.
    if (!c->owner_->activeInHierarchy()) return;
    // Set before the call, so that Awake cannot be entered twice if it leads back here. Awake may
    // also destroy the component, hence the Ref check before c is touched again.
    c->awoken_ = true;
    Ref<Component> alive(c);
    c->Awake();
    if (alive.Get() && c->enabled_ && !c->destroying_ && c->owner_->activeInHierarchy()) Enable(c);
}

void Scene::Enable(Component* c) {
    if (c->enabledCalled_ || c->destroying_) return;
    c->enabledCalled_ = true;
    c->OnEnable();
}

// The flag pairs each OnDisable with an earlier OnEnable. Unlike Enable, this ignores destroying_,
// because DestroyComponentNow sets that first and still needs the call.
void Scene::Disable(Component* c) {
    if (!c->enabledCalled_) return;
    c->enabledCalled_ = false;
    c->OnDisable();
}

void Scene::Destroy(GameObject* object) {
    if (!object || object->destroying_) return;
    MarkDestroying(object);
    // A handle rather than a pointer: if the object dies earlier, say along with its parent, the
    // handle resolves to nullptr at the flush. The mark set above makes a second Destroy do
    // nothing.
    destroyQueue_.push_back(object->GetHandle());
}

void Scene::Destroy(Component* component) {
    if (!component || component->destroying_) return;
    component->destroying_ = true;
    destroyComponentQueue_.push_back(component->GetHandle());
}

void Scene::MarkDestroying(GameObject* g) {
    g->destroying_ = true;
    for (auto& c : g->components_) c->destroying_ = true;
    for (auto* ch : g->children_) MarkDestroying(ch);
}

// A whole army can fall in one frame, and a walk of every started component for each of its
// components cost more than the rest of the flush: alive_ is sorted, so the slot is searched
// for. Empty slots left earlier in the same flush keep their places, and the search steps
// over them to the next filled one.
void Scene::EmptyAliveSlot(Component* c) {
    size_t lo = 0, hi = alive_.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2, m = mid;
        while (m < hi && !alive_[m]) ++m;
        // Everything from mid up to hi is empty, so only the lower half can hold c. In [A, null,
        // null, D] a search for D starts at mid 2, steps to 3 and finds it there.
        if (m == hi) {
            hi = mid;
        } else if (alive_[m] == c) {
            alive_[m] = nullptr;
            return;
        } else if (Before(alive_[m], c)) {
            lo = m + 1;
        } else {
            // The slots between mid and m are empty, so the range can shrink to mid and not just
            // to m.
            hi = mid;
        }
    }
    assert(!"a started component is missing from alive_");
    std::replace(alive_.begin(), alive_.end(), c, static_cast<Component*>(nullptr));
}

void Scene::DestroyComponentNow(Component* c) {
    c->destroying_ = true;
    Disable(c);
    if (c->awoken_) c->OnDestroy();
    GameObject* g = c->owner_;
    for (auto* list : {&pendingStart_, &pendingAwake_})
        std::replace(list->begin(), list->end(), c, static_cast<Component*>(nullptr));
    // Only started components are in alive_ and the run lists, so others skip these searches.
    if (c->started_) {
        EmptyAliveSlot(c);
        for (int k = 0; k < kRunLists; ++k) {
            if (!(c->hooks_ & kRunHooks[k])) continue;
            auto& list = runnable_[k];
            auto it = std::lower_bound(list.begin(), list.end(),
                                       Runnable{c->group_, c->sequence_, nullptr});
            // Clears just the pointer. The entry keeps its group and sequence, so the list stays
            // sorted and can still be searched with holes in it.
            if (it != list.end() && it->component == c) it->component = nullptr;
        }
    }
    compactNeeded_ = true;
    auto it = std::find_if(g->components_.begin(), g->components_.end(),
                           [c](auto& p) { return p.get() == c; });
    // Erasing the owning pointer frees the component, so this comes last and c must not be used
    // afterwards.
    if (it != g->components_.end()) g->components_.erase(it);
}

void Scene::DestroyNow(GameObject* g) {
    g->destroying_ = true;
    // Children first, so a parent's OnDestroy can still rely on nothing below it running.
    std::vector<GameObject*> kids = g->children_;
    // Walks a copy because each child takes itself out of g's children_ as it goes.
    for (auto* ch : kids) DestroyNow(ch);
    while (!g->components_.empty()) DestroyComponentNow(g->components_.back().get());
    auto& list = g->parent_ ? g->parent_->children_ : roots_;
    list.erase(std::remove(list.begin(), list.end(), g), list.end());
    size_t i = g->sceneIndex_;
    assert(i < owned_.size() && owned_[i].get() == g);
    std::unique_ptr<GameObject> dead = std::move(owned_[i]);
    // Fills the gap with the last object: removing index 1 from A, B, C, D moves D to 1 and
    // updates its sceneIndex_. The last object itself needs no move. The dead one is held in a
    // local and freed on return, once owned_ is consistent again.
    if (i + 1 != owned_.size()) {
        owned_[i] = std::move(owned_.back());
        owned_[i]->sceneIndex_ = i;
    }
    owned_.pop_back();
    --objectCount_;
}

void Scene::DestroyImmediate(GameObject* object) {
    if (!object) return;
    // Has no early return for an object already marked, so one waiting in the queue dies now and
    // its queued handle goes stale.
    MarkDestroying(object);
    DestroyNow(object);
}

void Scene::Clear() {
    std::vector<GameObject*> roots = roots_;
    for (auto* g : roots)
        if (!g->persistent_) Destroy(g);
    FlushDestroyed();
}

void Scene::FlushDestroyed() {
    // Repeats because OnDestroy can queue more destruction, which lands in the emptied queues and
    // is picked up by the next round.
    while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
        std::vector<Handle> comps, objs;
        comps.swap(destroyComponentQueue_);
        objs.swap(destroyQueue_);
        for (Handle h : comps)
            if (auto* c = static_cast<Component*>(Object::Resolve(h))) DestroyComponentNow(c);
        for (Handle h : objs)
            if (auto* g = static_cast<GameObject*>(Object::Resolve(h))) DestroyNow(g);
    }
    if (compactNeeded_) {
        // Closing holes shifts later entries down, which would upset a loop running over these
        // lists by index; so it waits until the queues are empty.
        for (auto* list : {&alive_, &pendingStart_, &pendingAwake_})
            std::erase(*list, static_cast<Component*>(nullptr));
        CompactRunnable();
        compactNeeded_ = false;
    }
}

void Scene::CompactRunnable() {
    for (auto& list : runnable_)
        std::erase_if(list, [](const Runnable& r) { return r.component == nullptr; });
}

void Scene::RunStart() {
    std::vector<Component*> batch;
    // Components registered while Start runs go into the emptied list and wait for the next call.
    batch.swap(pendingStart_);
    std::vector<Component*> notReady;
    for (auto* c : batch) {
        if (!c || c->destroying_) continue;
        if (!c->isActiveAndEnabled() || !c->awoken_) {
            notReady.push_back(c);
            continue;
        }
        if (compactNeeded_) {  // an immediate destruction left holes; sorting needs none
            std::erase(alive_, static_cast<Component*>(nullptr));
        }
        auto pos = std::upper_bound(alive_.begin(), alive_.end(), c, Before);
        alive_.insert(pos, c);
        for (int k = 0; k < kRunLists; ++k) {
            if (!(c->hooks_ & kRunHooks[k])) continue;
            Runnable r{c->group_, c->sequence_, c};
            auto& list = runnable_[k];
            list.insert(std::upper_bound(list.begin(), list.end(), r), r);
        }
        // Set once the component is in its lists but before Start, so a Start that destroys it
        // gets those entries cleared.
        c->started_ = true;
        Ref<Component> ref(c);
        c->Start();
        (void)ref;
    }
    // Components created during Start() are already in pendingStart_; keep those not ready.
    pendingStart_.insert(pendingStart_.begin(), notReady.begin(), notReady.end());
}

template <class F>
void Scene::ForEachRunnable(uint8_t hook, F&& f) {
    auto& list = runnable_[RunListOf(hook)];
    size_t n = list.size();
    // The entry is read anew on each step, since a callback may change the list. The count is
    // fixed at the start and checked against the current size too. A component disabled by an
    // earlier one in the same pass is skipped.
    for (size_t i = 0; i < n && i < list.size(); ++i) {
        Component* c = list[i].component;
        if (!c || c->destroying_ || !c->enabled_ || !c->owner_->activeInHierarchy()) continue;
        f(c);
    }
}

void Scene::RunFixedUpdate() {
    ForEachRunnable(Component::kHookFixedUpdate, [](Component* c) { c->FixedUpdate(); });
}
void Scene::RunUpdate() {
    ForEachRunnable(Component::kHookUpdate, [](Component* c) { c->Update(); });
}
void Scene::RunLateUpdate() {
    ForEachRunnable(Component::kHookLateUpdate, [](Component* c) { c->LateUpdate(); });
}

void Scene::SendApplicationPause(bool paused) {
    // Collects weak references first, because a callback may destroy other targets or change the
    // lists. Components that are awake but not yet started are told as well.
    std::vector<Ref<Component>> targets;
    for (auto* list : {&alive_, &pendingStart_})
        for (auto* c : *list)
            if (c && c->awoken_ && !c->destroying_) targets.emplace_back(c);
    for (auto& r : targets)
        if (auto* c = r.Get()) c->OnApplicationPause(paused);
}

void Scene::SendApplicationQuit() {
    std::vector<Ref<Component>> targets;
    for (auto* list : {&alive_, &pendingStart_})
        for (auto* c : *list)
            if (c && c->awoken_) targets.emplace_back(c);
    for (auto& r : targets)
        if (auto* c = r.Get()) c->OnApplicationQuit();
}

}  // namespace km
