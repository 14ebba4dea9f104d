/*
 * Builds a status effect from three callbacks. The start step takes the body out of its own
 * control and off gravity, each tick then moves and turns the host, and the logic hook keeps
 * cancelling the body's velocity. The tick works on the transform first and copies the result to
 * the body, so both agree when it ends.
 */
#include "battle/AbductEffect.h"

#include "battle/DamageSource.h"
#include "battle/Entity.h"
#include "battle/EntityBody.h"
#include "engine/GameObject.h"
#include "engine/Time.h"

namespace km {

namespace {
// Depth-first search that tests the node itself before its children, so the first match in tree
// order wins; a null node gives null.
GameObject* FindByName(GameObject* node, std::string_view name) {
    if (!node) return nullptr;
    if (node->name() == name) return node;
    for (auto* ch : node->children())
        if (auto* g = FindByName(ch, name)) return g;
    return nullptr;
}
}  // namespace

AbductEffect::AbductEffect() : StatusEffect(10000.0f, -1.0f) {
    onStart = [](Entity& host) {
        if (EntityBody* body = host.body.Get()) {
            // Added to rather than set, so a hold already counted by something else is kept.
            body->decontrol += 1;
            body->SetUseGravity(false);
        }
        if (GameObject* shadow = FindByName(host.gameObject(), "shadow")) shadow->SetActive(false);
        return false;
    };
    onTick = [](Entity& host) {
        EntityBody* body = host.body.Get();
        if (!body) return false;
        Transform& t = host.transform();
        float dt = Time::deltaTime();
        t.SetPosition(t.position() + Vector3{0, 2.0f * dt, 0});
        // Spin about the world forward axis around a point `largeness` above the object.
        Vector3 pivot = t.position() + (t.rotation() * Vector3::Up()) * body->largeness;
        // At 60 degrees per second a full turn takes 6 seconds, in which the rise alone adds 12
        // units.
        Quaternion spin = Quaternion::AngleAxis(60.0f * dt, Vector3::Forward());
        t.SetPosition(pivot + spin * (t.position() - pivot));
        t.SetRotation(spin * t.rotation());
        body->position = t.position();
        body->ResetTrueVelocity();
        // The test is repeated on every tick, so a host that survives the first hit is hit again
        // while it is still above 8.
        if (body->position.y > 8.0f) {
            DamageSource source(nullptr, &host, 2.0 * host.stats.MaxHP(), DamageSource::Type::TRUE, false);
            host.RecieveDamage(source);
        }
        return false;
    };
    SetLogicHook([](Entity& host) {
        if (EntityBody* body = host.body.Get()) {
            body->RenderTaunt();
            body->ResetTrueVelocity();
        }
        return true;
    });
}

}  // namespace km
