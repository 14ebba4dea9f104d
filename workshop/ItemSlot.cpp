/*
 * Carries one item between two points and then holds it in place. Recieve and Take each set the
 * end points, restart the flight and store an action; Update blends the item's position, rotation
 * and scale along the way and runs that action on landing. Awake creates the flight timer, so it
 * must run before either of them.
 */
#include "workshop/ItemSlot.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Scene.h"

namespace km {

KM_REGISTER_COMPONENT(ItemSlot);

namespace {

// The rotation a fraction t of the way from a to b along the shorter arc.
Quaternion Slerp(Quaternion a, Quaternion b, float t) {
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative are the same rotation; flipping one picks the shorter way
    // round.
    if (dot < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    float wa = 1 - t, wb = t;
    // For nearly equal rotations the sine below approaches 0, so the plain linear weights are kept
    // and the result is normalised.
    if (dot < 0.9995f) {
        float theta = std::acos(std::min(dot, 1.0f));
        float s = std::sin(theta);
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    Quaternion q{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                 a.w * wa + b.w * wb};
    float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return n > 0 ? Quaternion{q.x / n, q.y / n, q.z / n, q.w / n} : b;
}

}  // namespace

void ItemSlot::Visit(FieldVisitor& v) {
    v.Field("holder", holder);
    v.Field("slotLock", slotLock);
}

void ItemSlot::Awake() {
    weaponFly = std::make_unique<AnimateFloat>(1.0f, kFlightTime, false);
    if (!holder.Get()) holder = gameObject();
    // Applies a lock that was set before waking.
    if (GameObject* l = slotLock.Get()) l->SetActive(locked_);
}

void ItemSlot::SetLocked(bool locked) {
    locked_ = locked;
    if (GameObject* l = slotLock.Get()) l->SetActive(locked);
}

bool ItemSlot::Empty() const {
    GameObject* g = held.Get();
    // An item already marked for destruction frees the slot at once.
    return !g || g->IsDestroying();
}

void ItemSlot::StartFlight(GameObject* start, GameObject* end) {
    from = start;
    to = end;
    weaponFly->SetInstant(0);
    weaponFly->Set(1, true);
}

void ItemSlot::Recieve(GameObject* fromPoint, GameObject* item) {
    held = item;
    reserved = true;
    StartFlight(fromPoint, holder.Get());
    onFly = [this] { reserved = false; };
}

void ItemSlot::Take(GameObject* target, std::function<void()> onTake) {
    // `reserved` is not touched, so keeping others off the item during its flight is up to the
    // caller.
    StartFlight(holder.Get(), target);
    onFly = [this, onTake = std::move(onTake)] {
        // Cleared first (the frame runs a copy): the item goes now, so nothing runs twice.
        auto take = onTake;
        onFly = nullptr;
        if (take) take();
        if (GameObject* item = held.Get()) item->scene().Destroy(item);
    };
}

void ItemSlot::Update() {
    GameObject* item = held.Get();
    if (!item || item->IsDestroying()) return;
    float k = weaponFly->Current();
    // After landing, or if the start point is gone, both ends are the target, so the item follows
    // it.
    if (k >= 1 || !from.Get()) from = to;
    GameObject* end = to.Get();
    GameObject* start = from.Get();
    if (!end) return;
    if (!start) start = end;
    Transform& s = start->transform();
    Transform& e = end->transform();
    Transform& t = item->transform();
    t.SetLocalScale(e.lossyScale() * k + s.lossyScale() * (1 - k));
    t.SetRotation(Slerp(s.rotation(), e.rotation(), k));
    t.SetPosition(e.position() * k + s.position() * (1 - k));
    if (k >= 1 && onFly) {
        // A delivery's action only clears `reserved` (harmless when repeated); a pick-up's
        // clears itself before it runs.
        auto action = onFly;
        action();
    }
}

void ItemSlot::OnDestroy() {
    if (GameObject* item = held.Get()) item->scene().Destroy(item);
}

}  // namespace km
