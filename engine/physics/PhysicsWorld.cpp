#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "engine/Content.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/physics/BulletShapes.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/TriggerListener.h"

namespace km {
namespace {

btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Sizes below this make Bullet's narrow phase unstable; content that asks for less gets this.
constexpr float kMinSize = 1e-3f;
constexpr float kFriction = 0.5f;

// A function-local static exists as soon as the first world registers, whatever the order of
// static initialisation. Worlds enter in their constructor and leave in their destructor.
std::vector<PhysicsWorld*>& Worlds() {
    static std::vector<PhysicsWorld*> worlds;
    return worlds;
}

bool ValidLayer(int layer) { return layer >= 0 && layer < PhysicsLayers::kCount; }

// Bullet's default pools hold 4096 contacts and 4096 pair algorithms, about 5 MB written
// through when the first collider of a scene appears (the main screen's first frame). Our
// scenes touch a few hundred pairs at most; past the pool Bullet allocates each one itself.
btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
}

}  // namespace

struct PhysicsWorld::Impl {
    struct Entry {
        bool used = false;
        Collider* collider = nullptr;  // live while the entry is used
        Rigidbody* body = nullptr;     // the body this collider shapes, if any
        bool dynamic = false;          // a body that is not kinematic
        bool trigger = false;
        int layer = 0;
        uint64_t version = ~0ull;  // transform version last pushed into (or read from) Bullet
        Vector3 offset;            // shape centre minus object position, world space
        Vector3 scale;
        uint64_t creation = 0;  // the collider's creation order, which breaks every tie
        // A sphere's or capsule's core, read from its shape once for the rays' quick misses:
        // the radius and, for a capsule, the half length of its segment along axis `up`.
        enum class Core { None, Point, Segment } core = Core::None;
        int up = 1;
        btScalar radius = 0, half = 0;
        const BulletCapsule* capsule = nullptr;  // the shape, when it is one of ours
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btCollisionObject> object;
    };
    // A touch, by the creation order of its colliders (a older than b).
    struct Pair {
        // The numbers still sort and compare once a collider is gone and its Ref gives null, so
        // the list of touches stays in order.
        uint64_t a, b;
        Ref<Collider> ca, cb;
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
        bool operator==(const Pair& o) const { return a == o.a && b == o.b; }
    };
    enum class EventType { Enter, Stay, Exit };
    struct Event {
        EventType type;
        Ref<Collider> a, b;
    };

    // Declaration order is construction order: Bullet's parts before the world using them.
    btDefaultCollisionConfiguration config{PoolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    std::vector<Entry> entries;
    std::vector<int> freeSlots;
    size_t used = 0;
    // Starts at the highest value so the first query sees a difference and walks the entries.
    uint64_t syncedChanges = ~uint64_t{0};
    uint64_t layersVersion = 0;
    std::vector<Pair> touching;  // sorted
    std::vector<Pair> scratch;
    std::vector<Event> events;

    Impl() {
        world.setGravity({0, Physics::kGravity, 0});
        // Only what is awake moves; sleeping and static objects keep their bounds.
        world.setForceUpdateAllAabbs(false);
        layersVersion = PhysicsLayers::Version();
    }
    // The objects must leave the Bullet world while both exist. Members die in reverse order, so
    // without this the entries would be freed while the world still pointed at their objects.
    ~Impl() { Clear(); }

    // Finds the entry through the slot number stored as the object's user index. An object that
    // was never given one, like the probe in OverlapSphere, has Bullet's default of -1 and gives
    // null.
    Entry* EntryOf(const btCollisionObject* o) {
        int i = o ? o->getUserIndex() : -1;
        return i >= 0 && i < static_cast<int>(entries.size()) && entries[i].used ? &entries[i] : nullptr;
    }

    // Bullet places a shape by its centre, the game places an object by its origin, and offset
    // bridges the two. An unrotated, unscaled object at (0, 5, 0) with centre (0, 1, 0) gets a
    // pose at y = 6 and offset (0, 1, 0); when the body falls to y = 5.9, WriteBack puts the
    // object at y = 4.9.
    static btTransform PoseOf(Entry& e) {
        const Transform& t = e.collider->gameObject()->transform();
        Vector3 objectPos = t.position();
        Vector3 centre = t.TransformPoint(e.collider->center());
        e.offset = centre - objectPos;
        Quaternion q = t.rotation();
        return btTransform(btQuaternion(q.x, q.y, q.z, q.w), ToBt(centre));
    }

    std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, Vector3 s) {
        Vector3 d = c.dimensions();
        switch (c.kind()) {
            case Collider::Kind::Capsule: {
                float r = std::max(kMinSize, d.x * std::max(s.x, s.z));
                float h = std::max(0.0f, d.y * s.y - 2 * r);
                return std::make_unique<BulletCapsule>(r, h);
            }
            case Collider::Kind::Sphere:
                return std::make_unique<btSphereShape>(std::max(kMinSize, d.x * std::max({s.x, s.y, s.z})));
            case Collider::Kind::Box: {
                Vector3 half = Vector3::Scale(d, s) * 0.5f;
                return std::make_unique<btBoxShape>(
                    btVector3(std::max(kMinSize, half.x), std::max(kMinSize, half.y), std::max(kMinSize, half.z)));
            }
            case Collider::Kind::Plane:
                return std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
        }
        return nullptr;
    }

    // The body a collider should shape: its object's attached Rigidbody, if this collider is
    // (or may become) that body's main collider. Planes are endless and never move.
    Rigidbody* BodyFor(Collider& c, PhysicsWorld* self) {
        if (c.kind() == Collider::Kind::Plane) return nullptr;
        Rigidbody* rb = c.gameObject()->GetComponent<Rigidbody>();
        if (!rb || !rb->attached_) return nullptr;
        // A main collider that is in this world keeps the body; otherwise c takes it over, and
        // main_ is changed here as a side effect. Of two colliders added in turn to one object,
        // the first shapes the body and the second gets null, so Build makes it a static object.
        Collider* main = rb->main_.Get();
        bool mainInWorld = main && main->slot_ >= 0 && main->world_.Get() == self;
        if (main && main != &c && mainInWorld) return nullptr;
        rb->main_ = &c;
        return rb;
    }

    void Build(int slot, PhysicsWorld* self) {
        Entry& e = entries[slot];
        Collider& c = *e.collider;
        GameObject& g = *c.gameObject();
        e.layer = g.layer();
        e.scale = Abs(g.transform().lossyScale());
        e.trigger = c.isTrigger();
        e.body = BodyFor(c, self);
        e.dynamic = e.body && !e.body->isKinematic_;
        e.shape = MakeShape(c, e.scale);
        ReadCore(e);
        btTransform pose = PoseOf(e);
        int group = ValidLayer(e.layer) ? static_cast<int>(1u << e.layer) : 0;
        int mask = ValidLayer(e.layer) ? static_cast<int>(PhysicsLayers::MaskFor(e.layer)) : 0;
        int noResponse = e.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;

        if (e.body) {
            Rigidbody& rb = *e.body;
            float mass = e.dynamic ? std::max(rb.mass_, 1e-4f) : 0.0f;
            btVector3 inertia(0, 0, 0);
            if (e.dynamic) e.shape->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, e.shape.get(), inertia);
            info.m_startWorldTransform = pose;
            info.m_friction = kFriction;
            info.m_restitution = 0;
            info.m_linearDamping = std::clamp(rb.drag_, 0.0f, 1.0f);
            auto body = std::make_unique<btRigidBody>(info);
            body->setAngularFactor(0);
            int flags = body->getCollisionFlags() | noResponse;
            if (!e.dynamic)
                flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
            body->setCollisionFlags(flags);
            if (!rb.useGravity_) body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setUserIndex(slot);
            world.addRigidBody(body.get(), group, mask);
            if (!rb.useGravity_) body->setGravity({0, 0, 0});
            if (e.dynamic) body->setLinearVelocity(ToBt(rb.velocity_));
            else body->setActivationState(DISABLE_DEACTIVATION);
            e.object = std::move(body);
        } else {
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(e.shape.get());
            object->setWorldTransform(pose);
            object->setFriction(kFriction);
            object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | noResponse);
            object->setUserIndex(slot);
            world.addCollisionObject(object.get(), group, mask);
            e.object = std::move(object);
        }
        e.version = g.transform().Version();
    }

    static void ReadCore(Entry& e) {
        e.core = Entry::Core::None;
        e.capsule = dynamic_cast<const BulletCapsule*>(e.shape.get());
        if (e.shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
            e.core = Entry::Core::Point;
            e.radius = static_cast<const btSphereShape*>(e.shape.get())->getRadius();
        } else if (e.shape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
            auto* capsule = static_cast<const btCapsuleShape*>(e.shape.get());
            e.core = Entry::Core::Segment;
            e.radius = capsule->getRadius();
            e.up = capsule->getUpAxis();
            e.half = capsule->getHalfHeight();
        }
    }

    // Saves a dynamic body's velocity into the Rigidbody so that a following Build can continue
    // with it. The object leaves the world before it is freed, and the shape goes last because the
    // object points to it. A second call finds no object and does nothing.
    void Unbuild(Entry& e) {
        if (!e.object) return;
        if (auto* body = btRigidBody::upcast(e.object.get())) {
            if (e.dynamic && e.body) e.body->velocity_ = FromBt(body->getLinearVelocity());
            world.removeRigidBody(body);
        } else {
            world.removeCollisionObject(e.object.get());
        }
        e.object.reset();
        e.shape.reset();
    }

    // Detaches the colliders as well, so that their later Remove calls return at once instead of
    // indexing an emptied vector. Open touches and queued events are dropped without exits.
    void Clear() {
        for (auto& e : entries) {
            if (!e.used) continue;
            Unbuild(e);
            e.collider->slot_ = -1;
            e.collider->world_.Reset();
        }
        entries.clear();
        freeSlots.clear();
        used = 0;
        touching.clear();
        events.clear();
    }

    // Before a step the step itself refreshes the bounds of everything awake; queries need
    // them at once.
    void Teleport(Entry& e, bool forStep) {
        btTransform pose = PoseOf(e);
        e.object->setWorldTransform(pose);
        if (auto* body = btRigidBody::upcast(e.object.get())) {
            if (e.dynamic) {
                // Bullet works out a kinematic body's velocity from the gap between its
                // interpolation pose and its new pose, so only dynamic bodies have both set; for
                // them the jump is not motion. Waking the body lets it fall or settle at the new
                // place.
                body->setInterpolationWorldTransform(pose);
                body->activate(true);
            }
        }
        if (!forStep || !e.object->isActive()) world.updateSingleAabb(e.object.get());
    }

    void Sync(PhysicsWorld* self, bool forStep = false) {
        bool refilter = layersVersion != PhysicsLayers::Version();
        // Queries come in runs (three politeness rays after each move of a body): when no
        // transform or layer changed since the last look, the world is already in sync.
        if (!forStep && !refilter && syncedChanges == Transform::ChangeCount()) return;
        layersVersion = PhysicsLayers::Version();
        for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
            Entry& e = entries[i];
            if (!e.used) continue;
            const GameObject& g = *e.collider->gameObject();
            // Unbuild and Build keep the slot and leave the touching list alone, so a pair that
            // still touches after the rebuild goes on with Stay and gets no extra Exit and Enter.
            if (refilter || g.layer() != e.layer) {
                Unbuild(e);
                Build(i, self);
                continue;
            }
            uint64_t v = g.transform().Version();
            if (v == e.version) continue;
            // Scale is baked into the shape, so a new size needs a new shape, while a move or turn
            // needs only a new pose. Signs are ignored: going from 2 to -2 on an axis keeps the
            // shape.
            if (Abs(g.transform().lossyScale()) != e.scale) {
                Unbuild(e);
                Build(i, self);
                continue;
            }
            Teleport(e, forStep);
            e.version = v;
        }
        syncedChanges = Transform::ChangeCount();
    }

    void WriteBack() {
        for (auto& e : entries) {
            if (!e.used || !e.dynamic) continue;
            auto* body = btRigidBody::upcast(e.object.get());
            if (!body || !body->isActive()) continue;
            Transform& t = e.collider->gameObject()->transform();
            // Differences up to a millionth of a unit (1e-6 squared is 1e-12) are not written, so
            // a resting body does not keep changing its transform.
            Vector3 p = FromBt(body->getWorldTransform().getOrigin()) - e.offset;
            if ((t.position() - p).SqrMagnitude() > 1e-12f) t.SetPosition(p);
            // Without this the next Sync would take the position written here for a move by the
            // game, and would teleport and wake the body after each step.
            e.version = t.Version();
        }
    }

    void CollectTriggers() {
        scratch.clear();
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            Entry* a = EntryOf(m->getBody0());
            Entry* b = EntryOf(m->getBody1());
            // Only pairs with at least one trigger make events; two solid colliders touching are
            // left to the solver.
            if (!a || !b || (!a->trigger && !b->trigger)) continue;
            bool touch = false;
            // A manifold can exist for objects that are merely close, so it counts only with a
            // contact at distance 0 or less.
            for (int k = 0; k < m->getNumContacts() && !touch; ++k) touch = m->getContactPoint(k).getDistance() <= 0;
            if (!touch) continue;
            uint64_t ka = a->creation, kb = b->creation;
            // Older collider first, so the same two always give the same Pair, whichever way round
            // Bullet lists them.
            if (ka > kb) {
                std::swap(ka, kb);
                std::swap(a, b);
            }
            scratch.push_back({ka, kb, a->collider, b->collider});
        }
        std::sort(scratch.begin(), scratch.end());
        scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
        // Both lists are sorted: one merge walk tells new, continuing and ended touches.
        size_t i = 0, j = 0;
        // With old touches (1,2), (3,4) and new ones (1,2), (1,5), the walk gives Stay for (1,2),
        // Enter for (1,5), which sorts before (3,4), and then Exit for (3,4).
        while (i < scratch.size() || j < touching.size()) {
            if (j == touching.size() || (i < scratch.size() && scratch[i] < touching[j])) {
                events.push_back({EventType::Enter, scratch[i].ca, scratch[i].cb});
                ++i;
            } else if (i == scratch.size() || touching[j] < scratch[i]) {
                events.push_back({EventType::Exit, touching[j].ca, touching[j].cb});
                ++j;
            } else {
                events.push_back({EventType::Stay, scratch[i].ca, scratch[i].cb});
                ++i;
                ++j;
            }
        }
        // The new touches become the reference for the next step, and the old buffer is reused as
        // scratch.
        touching.swap(scratch);
    }

    // Ends the touches of a collider leaving the world. Only a collider that lives on (it was
    // disabled) gets its exit; a destroyed one just drops out.
    void DropPairs(const Collider& c) {
        uint64_t k = c.creation_;
        for (auto& p : touching) {
            if (p.a != k && p.b != k) continue;
            Collider* a = p.ca.Get();
            Collider* b = p.cb.Get();
            if (a && b && !a->IsDestroying() && !b->IsDestroying()) events.push_back({EventType::Exit, p.ca, p.cb});
        }
        // Erased now so that the next CollectTriggers does not queue a second Exit for the same
        // pair.
        std::erase_if(touching, [k](const Pair& p) { return p.a == k || p.b == k; });
    }
};

namespace {

// Rays and overlaps filter on the collider's own layer (not on the layer matrix): the caller
// names the layers it wants to see.
// The entry of a proxy's object if the query looks for it, else nullptr.
const PhysicsWorld::Impl::Entry* Wanted(PhysicsWorld::Impl* impl, const btBroadphaseProxy* proxy, uint32_t mask,
                                        QueryTriggers triggers);

}  // namespace

// ---------------- lifetime ----------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) { Worlds().push_back(this); }

// engine_ is still set here only if OnDestroy did not run, so the system is not removed twice.
PhysicsWorld::~PhysicsWorld() {
    std::erase(Worlds(), this);
    if (engine_) engine_->RemoveSystem(this);
}

// A world lists itself while still being constructed, before it has an object, hence the null
// check. Skipping worlds under destruction lets Ensure make a new one in the same scene.
PhysicsWorld* PhysicsWorld::Of(const Scene& scene) {
    for (auto* w : Worlds())
        if (w->gameObject() && !w->IsDestroying() && &w->gameObject()->scene() == &scene) return w;
    return nullptr;
}

PhysicsWorld& PhysicsWorld::Ensure(Scene& scene) {
    if (auto* w = Of(scene)) return *w;
    if (!PhysicsLayers::Loaded()) {
        // A boot that forgot to load the matrix before the content still gets it, though
        // templates naming physics layers would not have loaded then.
        if (const auto* doc = ContentLibrary::Get().Document("physics/layers")) {
            std::vector<std::string> errors;
            if (!PhysicsLayers::Load(*doc, "physics/layers.json", errors))
                for (auto& e : errors) Log::Error(e);
        }
    }
    GameObject* g = scene.CreateObject("PhysicsWorld");
    g->SetPersistent(true);
    return *g->AddComponent<PhysicsWorld>();
}

PhysicsWorld* PhysicsWorld::Active() {
    Scene* s = Scene::Active();
    return s ? Of(*s) : nullptr;
}

// Does nothing once engine_ is set, so Awake and Start can both call it. A world in a scene other
// than the engine's is not added as a system.
void PhysicsWorld::Register() {
    Engine* e = Engine::Current();
    if (engine_ || !e || &e->scene() != &gameObject()->scene()) return;
    e->AddSystem(this);
    engine_ = e;
}

void PhysicsWorld::Awake() {
    // During a frame, registration waits for Start.
    if (!Time::inFrame()) Register();
}

void PhysicsWorld::Start() { Register(); }

void PhysicsWorld::OnDestroy() {
    if (engine_) engine_->RemoveSystem(this);
    engine_ = nullptr;
    impl_->Clear();
}

// ---------------- colliders and bodies ----------------

void PhysicsWorld::Add(Collider& c) {
    if (c.slot_ >= 0) return;
    int slot;
    if (!impl_->freeSlots.empty()) {
        slot = impl_->freeSlots.back();
        impl_->freeSlots.pop_back();
    } else {
        slot = static_cast<int>(impl_->entries.size());
        impl_->entries.emplace_back();
    }
    Impl::Entry& e = impl_->entries[slot];
    // A reused slot must not carry over state from its last collider. Build comes last because it
    // reads the collider from the entry and compares the slot and world of main colliders.
    e = Impl::Entry{};
    e.used = true;
    e.collider = &c;
    e.creation = c.creation_;
    c.slot_ = slot;
    c.world_ = this;
    ++impl_->used;
    impl_->Build(slot, this);
}

void PhysicsWorld::Remove(Collider& c) {
    if (c.slot_ < 0 || c.world_.Get() != this) return;
    Impl::Entry& e = impl_->entries[c.slot_];
    // Read before the entry is wiped, as both are needed at the end.
    Rigidbody* body = e.body;
    bool wasMain = body && body->main_.Get() == &c;
    impl_->Unbuild(e);
    impl_->DropPairs(c);
    e = Impl::Entry{};
    impl_->freeSlots.push_back(c.slot_);
    --impl_->used;
    c.slot_ = -1;
    c.world_.Reset();
    // By now c has no slot, so RebuildObject passes over it, and with main_ empty BodyFor can give
    // the body to the next collider.
    if (wasMain) {
        body->main_.Reset();
        RebuildObject(*c.gameObject());  // another collider on the object takes the body over
    }
}

void PhysicsWorld::Rebuild(Collider& c) {
    if (c.slot_ < 0 || c.world_.Get() != this) return;
    impl_->Unbuild(impl_->entries[c.slot_]);
    impl_->Build(c.slot_, this);
}

void PhysicsWorld::RebuildObject(GameObject& g) {
    // Rebuild the main collider first so it keeps the body when several are present.
    std::vector<Collider*> colliders;
    for (auto& comp : g.components())
        if (auto* c = ComponentCast<Collider>(comp.get()); c && c->slot_ >= 0 && c->world_.Get() == this)
            colliders.push_back(c);
    // All objects leave before the first is built again. If main_ still names a collider in this
    // world, that one keeps the body; if it is empty, the first collider built that is not a plane
    // gets it.
    for (auto* c : colliders) impl_->Unbuild(impl_->entries[c->slot_]);
    for (auto* c : colliders) impl_->Build(c->slot_, this);
}

void PhysicsWorld::RefreshBodySettings(Rigidbody& rb) {
    // Without a main collider there is no Bullet body to change; the settings are read when one is
    // built.
    if (Collider* c = rb.main_.Get()) Rebuild(*c);
}

Rigidbody* PhysicsWorld::BodyOf(const Collider& c) const {
    if (c.slot_ < 0 || c.world_.Get() != this) return nullptr;
    return impl_->entries[c.slot_].body;
}

// While a dynamic body is in the world, Bullet holds the current velocity and rb.velocity_ may be
// stale. Outside the world the stored value is the one Build will apply. A kinematic body reports
// zero.
Vector3 PhysicsWorld::Velocity(const Rigidbody& rb) const {
    Collider* c = rb.main_.Get();
    if (!c || c->slot_ < 0 || c->world_.Get() != this) return rb.velocity_;
    const Impl::Entry& e = impl_->entries[c->slot_];
    if (!e.dynamic) return {};
    return FromBt(btRigidBody::upcast(e.object.get())->getLinearVelocity());
}

void PhysicsWorld::SetVelocity(Rigidbody& rb, Vector3 v) {
    // Stored even when there is no body yet, so a velocity set before the collider is added takes
    // effect in Build.
    rb.velocity_ = v;
    Collider* c = rb.main_.Get();
    if (!c || c->slot_ < 0 || c->world_.Get() != this) return;
    Impl::Entry& e = impl_->entries[c->slot_];
    if (!e.dynamic) return;
    auto* body = btRigidBody::upcast(e.object.get());
    body->setLinearVelocity(ToBt(v));
    body->activate(true);
}

size_t PhysicsWorld::ColliderCount() const { return impl_->used; }

Vector3 PhysicsWorld::gravity() const { return FromBt(impl_->world.getGravity()); }

void PhysicsWorld::SetGravity(Vector3 g) {
    impl_->world.setGravity(ToBt(g));
    // Bodies copy the world's gravity when added; hand the new one to those that use it.
    for (auto& e : impl_->entries)
        if (e.used && e.dynamic && e.body->useGravity_) {
            auto* body = btRigidBody::upcast(e.object.get());
            body->setGravity(ToBt(g));
            body->activate(true);
        }
}

// ---------------- stepping ----------------

void PhysicsWorld::SyncTransforms() { impl_->Sync(this); }

void PhysicsWorld::Step(float dt) {
    impl_->Sync(this, true);
    // With 0 substeps Bullet advances once by exactly dt and keeps no leftover time, so the
    // callers alone decide the step length.
    impl_->world.stepSimulation(dt, 0);
    impl_->WriteBack();
    impl_->CollectTriggers();
}

void PhysicsWorld::FixedStep(float dt) {
    if (autoSimulation_) Step(dt);
}

// Runs even with automatic simulation off, so exits queued by disabled colliders are still
// delivered.
void PhysicsWorld::AfterFixedStep() { Deliver(); }

void PhysicsWorld::Simulate(float dt) {
    // Written as a negated test so that NaN is turned away along with zero and negative times.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    // Long steps are cut to the fixed step so fast bodies do not pass through each other.
    int n = std::max(1, static_cast<int>(std::ceil(dt / Time::kFixedDeltaTime - 1e-4f)));
    // A dt of 2.5 fixed steps gives ceil(2.4999) = 3 steps of about 0.83 each. The 1e-4 absorbs
    // rounding: 2.00001 fixed steps stay 2 instead of becoming 3.
    float h = dt / static_cast<float>(n);
    for (int i = 0; i < n; ++i) Step(h);
    Deliver();
}

void PhysicsWorld::ClearAllVelocities() {
    for (auto& e : impl_->entries) {
        if (!e.used || !e.dynamic) continue;
        auto* body = btRigidBody::upcast(e.object.get());
        body->setLinearVelocity({0, 0, 0});
        body->setAngularVelocity({0, 0, 0});
        body->clearForces();
    }
    // Bodies whose collider is not in the world have only the stored velocity, which would come
    // back at their next Build if it were left.
    std::vector<Rigidbody*> all;
    gameObject()->scene().FindComponents(all);
    for (auto* rb : all) rb->velocity_ = {};
}

namespace {

void Notify(Collider& self, Collider& other, PhysicsWorld::Impl::EventType type) {
    // Handlers may add and remove components: gather first, check each again before calling.
    std::vector<Ref<Component>> listeners;
    for (auto& c : self.gameObject()->components())
        if (!c->IsDestroying() && c->isActiveAndEnabled() && ComponentCast<ITriggerListener>(c.get()))
            listeners.emplace_back(c.get());
    Ref<Collider> otherRef(&other);
    for (auto& ref : listeners) {
        Component* c = ref.Get();
        Collider* o = otherRef.Get();
        // An earlier handler may have destroyed the other collider or disabled this listener, so
        // both are looked up again before each call.
        if (!c || !o || c->IsDestroying() || o->IsDestroying() || !c->isActiveAndEnabled()) continue;
        auto* l = ComponentCast<ITriggerListener>(c);
        switch (type) {
            case PhysicsWorld::Impl::EventType::Enter: l->OnTriggerEnter(*o); break;
            case PhysicsWorld::Impl::EventType::Stay: l->OnTriggerStay(*o); break;
            case PhysicsWorld::Impl::EventType::Exit: l->OnTriggerExit(*o); break;
        }
    }
}

}  // namespace

void PhysicsWorld::Deliver() {
    // Handlers may end touches (disabling colliders), which queues more calls: go until none.
    while (!impl_->events.empty()) {
        std::vector<Impl::Event> batch;
        // Handlers add to the now empty queue while the loop walks its own batch, so the vector
        // being walked cannot change under it.
        batch.swap(impl_->events);
        for (auto& ev : batch) {
            for (int side = 0; side < 2; ++side) {
                // The older collider's object is told first. If its handler destroys either
                // collider, the second side is not told.
                Collider* a = (side == 0 ? ev.a : ev.b).Get();
                Collider* b = (side == 0 ? ev.b : ev.a).Get();
                if (!a || !b || a->IsDestroying() || b->IsDestroying()) break;
                Notify(*a, *b, ev.type);
            }
        }
    }
}

// ---------------- queries ----------------

namespace {

const PhysicsWorld::Impl::Entry* Wanted(PhysicsWorld::Impl* impl, const btBroadphaseProxy* proxy, uint32_t mask,
                                        QueryTriggers triggers) {
    auto* e = impl->EntryOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (!e || !ValidLayer(e->layer) || !(mask & (1u << e->layer))) return nullptr;
    return !e->trigger || triggers == QueryTriggers::Include ? e : nullptr;
}

// The squared distance between segments [p0, p1] and [q0, q1], in double so that the nearly
// parallel case keeps its digits.
double SegmentDistance2(const btVector3& p0, const btVector3& p1, const btVector3& q0,
                        const btVector3& q1) {
    auto d = [](const btVector3& v) { return std::array<double, 3>{v.x(), v.y(), v.z()}; };
    auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    auto sub = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    };
    const auto P = d(p0), Q = d(q0);
    const auto u = sub(d(p1), P), v = sub(d(q1), Q), w = sub(P, Q);
    const double a = dot(u, u), b = dot(u, v), c = dot(v, v), e = dot(u, w), f = dot(v, w);
    double s = 0, t = 0;
    if (a <= 1e-18 && c <= 1e-18) {
        // Both are points.
    } else if (a <= 1e-18) {
        t = std::clamp(f / c, 0.0, 1.0);
    } else if (c <= 1e-18) {
        s = std::clamp(-e / a, 0.0, 1.0);
    } else {
        const double den = a * c - b * b;
        s = den > 1e-18 ? std::clamp((b * f - c * e) / den, 0.0, 1.0) : 0.0;
        t = (b * s + f) / c;
        if (t < 0) {
            t = 0;
            s = std::clamp(-e / a, 0.0, 1.0);
        } else if (t > 1) {
            t = 1;
            s = std::clamp((b - e) / a, 0.0, 1.0);
        }
    }
    std::array<double, 3> gap;
    for (int k = 0; k < 3; ++k) gap[k] = w[k] + u[k] * s - v[k] * t;
    return dot(gap, gap);
}

// Whether Bullet's ray test of a sphere or capsule cannot report a hit, decided without it.
// It reports one only where the ray comes within a hundredth of the surface, and never for a
// ray that starts inside the shape (it only ever advances along the ray while the start lies
// outside, and a hit needs an advance): a segment clearly wide of the shape, or starting
// clearly inside it, is a miss. "Clearly" leaves five times that hundredth. Other shapes go
// to Bullet.
constexpr double kSlack = 0.05;

// A sphere's or capsule's core segment (a point for a sphere) and radius; false for others.
bool RoundCore(const PhysicsWorld::Impl::Entry& e, const btCollisionObject& o, btVector3& a, btVector3& b,
               double& radius) {
    using Core = PhysicsWorld::Impl::Entry::Core;
    if (e.core == Core::None) return false;
    const btTransform& pose = o.getWorldTransform();
    radius = e.radius;
    a = b = pose.getOrigin();
    if (e.core == Core::Segment) {
        const btVector3 half = e.up == 0 ? btVector3(e.half, 0, 0) : e.up == 1 ? btVector3(0, e.half, 0) : btVector3(0, 0, e.half);
        a = pose * half;
        b = pose * -half;
    }
    return true;
}

bool StartsClearlyInside(const btVector3& from, const btVector3& a, const btVector3& b, double radius) {
    const double inside = radius - kSlack;
    return inside > 0 && SegmentDistance2(from, from, a, b) < inside * inside;
}

bool PassesClearlyWide(const btVector3& from, const btVector3& to, const btVector3& a, const btVector3& b,
                       double radius) {
    const double reach = radius + kSlack;
    return SegmentDistance2(from, to, a, b) > reach * reach;
}

bool CannotHit(const PhysicsWorld::Impl::Entry& e, const btCollisionObject& o, const btVector3& from,
               const btVector3& to) {
    btVector3 a, b;
    double radius = 0;
    if (!RoundCore(e, o, a, b, radius)) return false;
    return StartsClearlyInside(from, a, b, radius) || PassesClearlyWide(from, to, a, b, radius);
}

struct RayCallback final : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to, PhysicsWorld::Impl* i, uint32_t m, QueryTriggers t)
        : ClosestRayResultCallback(from, to), impl(i), mask(m), triggers(t) {}
    // The exact test of each shape whose broadphase box the ray crosses is the costly part of
    // a ray: a body's politeness rays start inside its own capsule, and in a crowd the boxes
    // of its neighbours lie across them. The ones that cannot be hit skip it.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const PhysicsWorld::Impl::Entry* e = Wanted(impl, proxy, mask, triggers);
        return e && !CannotHit(*e, *static_cast<const btCollisionObject*>(proxy->m_clientObject), m_rayFromWorld,
                               m_rayToWorld);
    }
    PhysicsWorld::Impl* impl;
    uint32_t mask;
    QueryTriggers triggers;
};

struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
    OverlapCallback(const btCollisionObject* p, PhysicsWorld::Impl* i, uint32_t m, QueryTriggers t)
        : probe(p), impl(i), mask(m), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return proxy->m_clientObject != probe && Wanted(impl, proxy, mask, triggers) != nullptr;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        if (cp.getDistance() > 0) return 0;
        const btCollisionObject* other =
            w0->getCollisionObject() == probe ? w1->getCollisionObject() : w0->getCollisionObject();
        if (auto* e = impl->EntryOf(other)) {
            auto it = std::find_if(found.begin(), found.end(), [e](auto& f) { return f.first == e->collider; });
            if (it == found.end()) found.emplace_back(e->collider, cp.getDistance());
            else it->second = std::min(it->second, static_cast<float>(cp.getDistance()));
        }
        return 0;
    }
    const btCollisionObject* probe;
    PhysicsWorld::Impl* impl;
    uint32_t mask;
    QueryTriggers triggers;
    std::vector<std::pair<Collider*, float>> found;
};

bool ReadHit(PhysicsWorld::Impl* impl, const RayCallback& cb, float maxDistance, RaycastHit& hit) {
    PhysicsWorld::Impl::Entry* e = cb.hasHit() ? impl->EntryOf(cb.m_collisionObject) : nullptr;
    if (!e) return false;
    hit.point = FromBt(cb.m_hitPointWorld);
    hit.normal = FromBt(cb.m_hitNormalWorld).Normalized();
    hit.distance = cb.m_closestHitFraction * maxDistance;
    hit.collider = e->collider;
    return true;
}

// One ray of a fan as Bullet's own ray test sets it up before it walks the broadphase trees.
struct FanRay {
    btVector3 from, to;
    btVector3 inverse;  // of the unit direction, a huge number where a component is zero
    unsigned signs[3];
    btScalar length;
};

FanRay MakeFanRay(const btVector3& from, const btVector3& to) {
    FanRay r{from, to, {}, {}, 0};
    btVector3 dir = to - from;
    dir.normalize();
    for (int k = 0; k < 3; ++k) {
        r.inverse[k] = dir[k] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[k];
        r.signs[k] = r.inverse[k] < btScalar(0);
    }
    r.length = dir.dot(to - from);
    return r;
}

#if !defined(__SSE__)
// btRayAabb2 for a ray of a fan, given the box's corners less the ray's start: the same
// products and comparisons, in the same order, with Bullet's limits of 0 and the length.
bool CrossesBox(const FanRay& ray, const btVector3& lo, const btVector3& hi) {
    const btVector3& inv = ray.inverse;
    btScalar tmin = (ray.signs[0] ? hi.x() : lo.x()) * inv.x();
    btScalar tmax = (ray.signs[0] ? lo.x() : hi.x()) * inv.x();
    const btScalar tymin = (ray.signs[1] ? hi.y() : lo.y()) * inv.y();
    const btScalar tymax = (ray.signs[1] ? lo.y() : hi.y()) * inv.y();
    if (tmin > tymax || tymin > tmax) return false;
    if (tymin > tmin) tmin = tymin;
    if (tymax < tmax) tmax = tymax;
    const btScalar tzmin = (ray.signs[2] ? hi.z() : lo.z()) * inv.z();
    const btScalar tzmax = (ray.signs[2] ? lo.z() : hi.z()) * inv.z();
    if (tmin > tzmax || tzmin > tmax) return false;
    if (tzmin > tmin) tmin = tzmin;
    if (tzmax < tmax) tmax = tzmax;
    return tmin < ray.length && tmax > btScalar(0);
}
#endif

// A fan's rays four by four, side by side in SSE lanes, so that one pass makes btRayAabb2's
// box test for four rays: each lane makes that test's products and comparisons (its
// if-then-assign steps are max and min, which keep the old value on a tie or NaN as those
// steps do), so each ray's answer is the one it gives alone.
struct FanLanes {
    int groups = 0;  // of four rays
#if defined(__SSE__)
    struct Group {
        __m128 inv[3];   // per axis, the rays' inverse directions
        __m128 flip[3];  // per axis, all bits set where the near side is the box's max
        __m128 length;
    } group[8];
#endif
    const FanRay* rays = nullptr;
};

FanLanes MakeFanLanes(const FanRay* rays, uint32_t live) {
    FanLanes lanes;
    lanes.rays = rays;
    lanes.groups = live ? (32 - std::countl_zero(live) + 3) / 4 : 0;
#if defined(__SSE__)
    for (int g = 0; g < lanes.groups; ++g) {
        alignas(16) float inv[3][4] = {}, length[4] = {};
        alignas(16) uint32_t flip[3][4] = {};
        for (int j = 0; j < 4; ++j) {
            const int k = 4 * g + j;
            if (!(live & (1u << k))) continue;
            for (int a = 0; a < 3; ++a) {
                inv[a][j] = rays[k].inverse[a];
                flip[a][j] = rays[k].signs[a] ? ~0u : 0u;
            }
            length[j] = rays[k].length;
        }
        FanLanes::Group& out = lanes.group[g];
        for (int a = 0; a < 3; ++a) {
            out.inv[a] = _mm_load_ps(inv[a]);
            out.flip[a] = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(flip[a])));
        }
        out.length = _mm_load_ps(length);
    }
#endif
    return lanes;
}

// The rays among `reaching` that cross a box, given its corners less the fan's origin.
uint32_t CrossingRays(const FanLanes& lanes, uint32_t reaching, const btVector3& lo, const btVector3& hi) {
    uint32_t crossing = 0;
#if defined(__SSE__)
    for (int g = 0; g < lanes.groups; ++g) {
        if (!((reaching >> (4 * g)) & 0xFu)) continue;
        const FanLanes::Group& q = lanes.group[g];
        __m128 tnear[3], tfar[3];
        for (int a = 0; a < 3; ++a) {
            const __m128 l = _mm_set1_ps(lo[a]), h = _mm_set1_ps(hi[a]);
            const __m128 nearSide = _mm_or_ps(_mm_and_ps(q.flip[a], h), _mm_andnot_ps(q.flip[a], l));
            const __m128 farSide = _mm_or_ps(_mm_and_ps(q.flip[a], l), _mm_andnot_ps(q.flip[a], h));
            tnear[a] = _mm_mul_ps(nearSide, q.inv[a]);
            tfar[a] = _mm_mul_ps(farSide, q.inv[a]);
        }
        __m128 tmin = tnear[0], tmax = tfar[0];
        __m128 miss = _mm_or_ps(_mm_cmpgt_ps(tmin, tfar[1]), _mm_cmpgt_ps(tnear[1], tmax));
        tmin = _mm_max_ps(tnear[1], tmin);
        tmax = _mm_min_ps(tfar[1], tmax);
        miss = _mm_or_ps(miss, _mm_or_ps(_mm_cmpgt_ps(tmin, tfar[2]), _mm_cmpgt_ps(tnear[2], tmax)));
        tmin = _mm_max_ps(tnear[2], tmin);
        tmax = _mm_min_ps(tfar[2], tmax);
        const __m128 hit = _mm_andnot_ps(miss, _mm_and_ps(_mm_cmplt_ps(tmin, q.length),
                                                          _mm_cmpgt_ps(tmax, _mm_setzero_ps())));
        crossing |= static_cast<uint32_t>(_mm_movemask_ps(hit)) << (4 * g);
    }
    return crossing & reaching;
#else
    for (uint32_t left = reaching; left; left &= left - 1) {
        const int k = std::countr_zero(left);
        if (CrossesBox(lanes.rays[k], lo, hi)) crossing |= 1u << k;
    }
    return crossing;
#endif
}

struct FanLeaf {
    btBroadphaseProxy* proxy;
    uint32_t rays;  // the fan's rays that reached it
};

struct FanTarget {
    btCollisionObject* object = nullptr;
    bool wanted = false;  // on the fan's layers, and not a trigger it ignores
    bool round = false;   // a sphere or capsule: a, b and radius hold its core
    bool inside = false;  // the fan starts clearly inside it
    const BulletCapsule* capsule = nullptr;
    btVector3 a, b;
    double radius = 0;
};

// Walks one broadphase tree once for a whole fan. A ray goes on below a node only if it
// crosses that node's box, with the box test and the child order of Bullet's own walk, so
// each ray reaches exactly the leaves, in exactly the order, that a walk of its own would.
// A box clear of `reach` (every ray's segment, padded far beyond rounding) is crossed by
// none, so it is passed over without the rays' own tests.
void GatherFanLeaves(const btDbvt& tree, const FanLanes& lanes, const btVector3& from, uint32_t live,
                     const btDbvtVolume& reach, std::vector<std::pair<const btDbvtNode*, uint32_t>>& stack,
                     std::vector<FanLeaf>& out) {
    if (!tree.m_root || !live) return;
    stack.clear();
    stack.emplace_back(tree.m_root, live);
    while (!stack.empty()) {
        auto [node, reaching] = stack.back();
        stack.pop_back();
        if (!Intersect(node->volume, reach)) continue;
        // Every ray starts at the fan's origin, so the box's offsets from it serve them all.
        const uint32_t crossing = CrossingRays(lanes, reaching, node->volume.Mins() - from, node->volume.Maxs() - from);
        if (!crossing) continue;
        if (node->isinternal()) {
            stack.emplace_back(node->childs[0], crossing);
            stack.emplace_back(node->childs[1], crossing);
        } else {
            out.push_back({static_cast<btDbvtProxy*>(node->data), crossing});
        }
    }
}

}  // namespace

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                           QueryTriggers triggers) {
    Vector3 d = direction.Normalized();
    if (d == Vector3{} || !(maxDistance > 0) || !std::isfinite(maxDistance)) return false;
    impl_->Sync(this);
    btVector3 from = ToBt(origin), to = ToBt(origin + d * maxDistance);
    RayCallback cb(from, to, impl_.get(), layerMask, triggers);
    impl_->world.rayTest(from, to, cb);
    return ReadHit(impl_.get(), cb, maxDistance, hit);
}

// The rays of a fan share the walk of the broadphase trees, the part of a short ray that
// costs most after the exact tests; each ray then makes the exact tests a ray of its own
// makes, in the same order, so its result is the one Raycast gives.
uint32_t PhysicsWorld::RaycastFan(Vector3 origin, std::span<const Vector3> directions, float maxDistance,
                                  std::span<RaycastHit> hits, uint32_t layerMask, QueryTriggers triggers) {
    assert(directions.size() <= 32 && hits.size() >= directions.size());
    const size_t n = std::min({directions.size(), hits.size(), size_t{32}});
    if (!(maxDistance > 0) || !std::isfinite(maxDistance)) return 0;
    std::array<FanRay, 32> rays;
    uint32_t live = 0;
    for (size_t k = 0; k < n; ++k) {
        Vector3 d = directions[k].Normalized();
        if (d == Vector3{}) continue;
        rays[k] = MakeFanRay(ToBt(origin), ToBt(origin + d * maxDistance));
        live |= 1u << k;
    }
    if (!live) return 0;
    // The padding is a thousandth of the scale of the numbers involved, where the rays' box
    // tests round at about a ten-millionth.
    btVector3 lo = ToBt(origin), hi = lo;
    for (uint32_t left = live; left; left &= left - 1) {
        const btVector3& to = rays[std::countr_zero(left)].to;
        lo.setMin(to);
        hi.setMax(to);
    }
    auto largest = [](const btVector3& v) {
        const btVector3 a = v.absolute();
        return a[a.maxAxis()];
    };
    const btScalar scale = std::max({btScalar(1), btScalar(maxDistance), largest(lo), largest(hi)});
    const btVector3 pad(scale * btScalar(1e-3), scale * btScalar(1e-3), scale * btScalar(1e-3));
    const btDbvtVolume reach = btDbvtVolume::FromMM(lo - pad, hi + pad);
    impl_->Sync(this);
    thread_local std::vector<std::pair<const btDbvtNode*, uint32_t>> stack;
    thread_local std::vector<FanLeaf> leaves;
    leaves.clear();
    // Bullet walks the moving objects' tree before the resting ones'.
    const FanLanes lanes = MakeFanLanes(rays.data(), live);
    for (const btDbvt& tree : impl_->broadphase.m_sets)
        GatherFanLeaves(tree, lanes, ToBt(origin), live, reach, stack, leaves);

    // What the rays need to know of each leaf is the same for all of them, the fan's start
    // included: the filter, and for a sphere or capsule its core and whether the start lies
    // clearly inside.
    thread_local std::vector<FanTarget> targets;
    targets.clear();
    const btVector3 from = ToBt(origin);
    for (const FanLeaf& leaf : leaves) {
        FanTarget t;
        t.object = static_cast<btCollisionObject*>(leaf.proxy->m_clientObject);
        const Impl::Entry* e = Wanted(impl_.get(), t.object->getBroadphaseHandle(), layerMask, triggers);
        t.wanted = e != nullptr;
        t.round = e && RoundCore(*e, *t.object, t.a, t.b, t.radius);
        t.capsule = e ? e->capsule : nullptr;
        t.inside = t.round && StartsClearlyInside(from, t.a, t.b, t.radius);
        targets.push_back(t);
    }

    uint32_t found = 0;
    for (uint32_t left = live; left; left &= left - 1) {
        const int k = std::countr_zero(left);
        const FanRay& ray = rays[k];
        RayCallback cb(ray.from, ray.to, impl_.get(), layerMask, triggers);
        btTransform fromPose = btTransform::getIdentity(), toPose = btTransform::getIdentity();
        fromPose.setOrigin(ray.from);
        toPose.setOrigin(ray.to);
        for (size_t i = 0; i < leaves.size(); ++i) {
            if (!(leaves[i].rays & (1u << k))) continue;
            if (cb.m_closestHitFraction == btScalar(0)) break;  // nothing can come nearer
            const FanTarget& t = targets[i];
            if (!t.wanted) continue;
            if (t.round && (t.inside || PassesClearlyWide(ray.from, ray.to, t.a, t.b, t.radius))) continue;
            const btCollisionShape* shape = t.object->getCollisionShape();
            if (t.capsule)
                RayTestConvex(fromPose, toPose, *t.object, *t.capsule, t.object->getWorldTransform(), cb);
            else if (shape->isConvex())
                RayTestConvex(fromPose, toPose, *t.object, *static_cast<const btConvexShape*>(shape),
                              t.object->getWorldTransform(), cb);
            else
                btCollisionWorld::rayTestSingle(fromPose, toPose, t.object, shape, t.object->getWorldTransform(), cb);
        }
        if (ReadHit(impl_.get(), cb, maxDistance, hits[k])) found |= 1u << k;
    }
    return found;
}

void PhysicsWorld::OverlapSphere(Vector3 centre, float radius, std::vector<Collider*>& out, uint32_t layerMask,
                                 QueryTriggers triggers) {
    out.clear();
    if (!(radius > 0) || !std::isfinite(radius)) return;
    impl_->Sync(this);
    btSphereShape sphere(radius);
    // The probe lives on the stack and is never added to the world, so it takes no slot and makes
    // no trigger events.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(centre)));
    OverlapCallback cb(&probe, impl_.get(), layerMask, triggers);
    impl_->world.contactTest(&probe, cb);
    // Deepest first, then the older collider: the order depends neither on Bullet's trees
    // nor on which handle slots happened to be free.
    std::sort(cb.found.begin(), cb.found.end(), [](auto& x, auto& y) {
        if (x.second != y.second) return x.second < y.second;
        return x.first->creation_ < y.first->creation_;
    });
    for (auto& [c, _] : cb.found) out.push_back(c);
}

}  // namespace km
