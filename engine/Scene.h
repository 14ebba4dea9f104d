#pragma once
// The Scene owns every GameObject and runs the component lifecycle for Engine::Frame: it
// knows which components still need Start, walks the update groups in order, and flushes
// deferred destruction once per frame. Lists are never changed while walked: components
// created during a walk wait in `pendingStart_`, and destroyed ones are flagged and skipped.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"

namespace km {

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene the frame is running; components reach it through their object as well.
    static Scene* Active();

    GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
    // Deferred to the end of the frame; destroying twice is harmless.
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    void DestroyImmediate(GameObject* object);
    // Destroys every object that is not persistent at once (a scene change).
    void Clear();

    GameObject* Find(std::string_view name) const;  // a root object by name
    const std::vector<GameObject*>& Roots() const { return roots_; }
    template <class T>
    T* FindComponent() const {
        for (auto* c : alive_)
            if (!c->IsDestroying())
                if (auto* t = ComponentCast<T>(c)) return t;
        for (auto* c : pendingStart_)
            if (!c->IsDestroying())
                if (auto* t = ComponentCast<T>(c)) return t;
        return nullptr;
    }
    template <class T>
    void FindComponents(std::vector<T*>& out) const {
        for (auto* list : {&alive_, &pendingStart_})
            for (auto* c : *list)
                // DestroyImmediate leaves an empty slot until the frame ends.
                if (c && !c->IsDestroying())
                    if (auto* t = ComponentCast<T>(c)) out.push_back(t);
    }
    size_t ObjectCount() const { return objectCount_; }

    // While suspended, attached components wait for ResumeAwake, so content can set every
    // field and reference of a whole template before any of its components wakes up.
    void SuspendAwake() { ++awakeSuspended_; }
    void ResumeAwake();

    // Frame steps, called only by Engine::Frame in its written order.
    void RunFixedUpdate();
    void RunStart();
    void RunUpdate();
    void RunLateUpdate();
    void FlushDestroyed();
    void SendApplicationPause(bool paused);
    void SendApplicationQuit();

private:
    friend class GameObject;
    friend class Component;
    void Register(Component* c);
    void WakeIfReady(Component* c);
    void Enable(Component* c);
    void Disable(Component* c);
    void MarkDestroying(GameObject* g);
    void DestroyNow(GameObject* g);
    void DestroyComponentNow(Component* c);
    void EmptyAliveSlot(Component* c);
    template <class F>
    void ForEachRunnable(uint8_t hook, F&& f);
    void CompactRunnable();

    std::vector<GameObject*> roots_;
    std::vector<std::unique_ptr<GameObject>> owned_;  // index kept in ownerIndex_
    size_t objectCount_ = 0;
    std::vector<Component*> alive_;         // started, sorted by (group, sequence)
    // The started components with each hook, in the order of alive_: most components keep
    // the empty hooks, and the frame's three walks need not step over them. The keys stay
    // when a destroyed component leaves its slot empty, so a slot is found by search.
    struct Runnable {
        UpdateGroup group;
        uint64_t sequence;
        Component* component;  // null once destroyed, until the next compaction
        bool operator<(const Runnable& o) const {
            return group != o.group ? group < o.group : sequence < o.sequence;
        }
    };
    static constexpr int kRunLists = 3;  // Update, LateUpdate, FixedUpdate, by hook bit
    std::vector<Runnable> runnable_[kRunLists];
    std::vector<Component*> pendingStart_;  // created, not yet started
    std::vector<Component*> pendingAwake_;
    std::vector<Handle> destroyQueue_;
    std::vector<Handle> destroyComponentQueue_;
    uint64_t nextSequence_ = 1;
    int awakeSuspended_ = 0;
    bool compactNeeded_ = false;
    Scene* previousActive_ = nullptr;
};

}  // namespace km
