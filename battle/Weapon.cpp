/*
 * Gates strikes by range and cooldown and releases queued blows in time with the attack animation.
 * Awake finds the animator, Use starts the cooldown, and Update runs what was put in toApplyOnAnim
 * once IsStrikeMoment holds. Without an animator no strike moment comes, so queued blows stay
 * queued.
 */
#include "battle/Weapon.h"

#include <cmath>

#include "battle/Entity.h"
#include "battle/EntityBody.h"
#include "battle/OnHitEffect.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/animation/Animator.h"

namespace km {

KM_REGISTER_COMPONENT(Weapon);

void Weapon::Visit(FieldVisitor& v) {
    v.Field("name", name);
    v.Field("attackRange", attackRange);
    v.Field("attackCooldown", attackCooldown);
    v.Field("damageOffset", damageOffset);
}

void Weapon::Awake() {
    parentAnimator = nullptr;
    for (GameObject* g = gameObject()->parent(); g; g = g->parent())
        if (auto* body = g->GetComponent<EntityBody>()) {
            parentAnimator = body->MainAnimator();
            break;
        }
    // Falls back to the nearest animator above when no ancestor body supplies one.
    if (!parentAnimator.Get())
        if (GameObject* p = gameObject()->parent()) parentAnimator = p->GetComponentInParent<Animator>();
}

bool Weapon::IsReady() const { return Time::time() > nextAttackTime; }

bool Weapon::InRange(const Entity* by, const Entity* on, float rangeMultipler) const {
    if (!by || !on) return false;
    EntityBody* bb = by->body.Get();
    EntityBody* ob = on->body.Get();
    float radii = (bb ? bb->Radius : 0.0f) + (ob ? ob->Radius : 0.0f);
    return by->Distance(on) <= attackRange * rangeMultipler + radii;
}

// overrideReady skips the cooldown but not the range check. A higher attack speed shortens the
// wait: a cooldown of 1.5 at speed 2 gives 0.75 seconds.
bool Weapon::Use(Entity* by, Entity* on, bool overrideReady) {
    if ((!IsReady() && !overrideReady) || !InRange(by, on, 1.0f)) return false;
    nextAttackTime = Time::time() + attackCooldown / by->FinalAttackSpeed();
    return true;
}

void Weapon::ApplyOnHits(Entity* e) {
    if (!e) return;
    for (auto& c : gameObject()->components())
        if (!c->IsDestroying())
            if (auto* hit = ComponentCast<OnHitEffect>(c.get())) hit->OnHit(e);
}

bool Weapon::IsStrikeMoment() const {
    Animator* a = parentAnimator.Get();
    if (!a) return false;
    Animator::StateInfo info = a->GetCurrentStateInfo();
    if (!info.IsTag("attack")) return false;
    float t = info.normalizedTime;
    // Dropping the whole part leaves the position within the current loop: 2.25 becomes 0.25.
    float into = (t - std::floor(t)) * info.length * info.speedMultiplier;
    return std::fabs(damageOffset - into) < 0.15f;
}

void Weapon::Update() {
    if (toApplyOnAnim.empty() || !IsStrikeMoment()) return;
    // A strike may queue another (or destroy this weapon's owner); run the ones queued so far.
    auto strikes = std::move(toApplyOnAnim);
    // A moved-from vector has unspecified contents, so it is emptied explicitly before strikes can
    // queue more.
    toApplyOnAnim.clear();
    for (auto& s : strikes) s();
}

}  // namespace km
