/*
 * Launches projectiles from a template and reports their damage as the weapon's own. `Use` queues
 * the shot once the base weapon agrees, and `Launch` builds the projectile when the queue is run.
 * The damage figures come from a trial copy of the template, read at the first request and then
 * cached.
 */
#include "battle/ProjectileWeapon.h"

#include "battle/BattleSounds.h"
#include "battle/Entity.h"
#include "battle/EntityBody.h"
#include "battle/Projectile.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace km {

KM_REGISTER_COMPONENT(ProjectileWeapon);

void ProjectileWeapon::Visit(FieldVisitor& v) {
    Weapon::Visit(v);
    v.TemplateField("projectile", projectile);
    v.Field("projectileSpawn", projectileSpawn);
    v.Field("hitsounds", hitsounds);
}

double ProjectileWeapon::TemplateDamage() const {
    // A negative value means not read yet. Storing 0 before the lookup means a missing template,
    // or one without a `Projectile`, is remembered as 0 and not tried again.
    if (templateDamage_ >= 0) return templateDamage_;
    templateDamage_ = 0;
    const ContentLibrary& content = ContentLibrary::Get();
    if (!content.HasTemplate(projectile)) return templateDamage_;
    // Built once in a scratch scene that never wakes, the way content is validated.
    Scene scratch;
    // Must come before the instantiation, so that the trial copy's components do not start up.
    scratch.SuspendAwake();
    if (GameObject* g = content.Instantiate(scratch, projectile, {}, {}, nullptr))
        if (auto* p = g->GetComponent<Projectile>()) templateDamage_ = p->damage;
    return templateDamage_;
}

double ProjectileWeapon::Damage() const { return TemplateDamage(); }

// Damage 25 with an offset of 0.25 gives 25 / 0.5 = 50. An offset of zero or less gives 0 rather
// than a division by zero.
double ProjectileWeapon::DPS() const { return damageOffset > 0 ? TemplateDamage() / (2.0 * damageOffset) : 0.0; }

bool ProjectileWeapon::Use(Entity* by, Entity* on, bool overrideReady) {
    if (!Weapon::Use(by, on, overrideReady)) return false;
    Ref<Entity> byRef(by), onRef(on);
    Ref<ProjectileWeapon> self(this);
    // The shot is dropped if weapon, shooter or target has gone by the time it is due.
    toApplyOnAnim.push_back([self, byRef, onRef] {
        ProjectileWeapon* w = self.Get();
        Entity* b = byRef.Get();
        Entity* o = onRef.Get();
        if (w && b && o) w->Launch(b, o);
    });
    return true;
}

void ProjectileWeapon::Launch(Entity* by, Entity* on) {
    BattleSounds::PlayRandom(hitsounds);
    GameObject* spawn = projectileSpawn.Get();
    // Without a spawn point the shot leaves from the weapon itself.
    Transform& from = spawn ? spawn->transform() : transform();
    // The spawn point sits on the lifted sprite; the projectile flies in world space.
    Vector3 at = OffsetBody::ToRealSpace(from.position());
    GameObject* g = ContentLibrary::Get().Instantiate(gameObject()->scene(), projectile, at, from.rotation(), nullptr);
    if (!g) return;
    if (auto* p = g->GetComponent<Projectile>()) {
        // Tells the projectile its only valid target and records the caster's damage factor at
        // launch.
        p->Init(by, on);
    } else {
        Log::Error("projectile template '" + projectile + "' has no Projectile component");
        // Without the component nothing would move, hit with or remove the copy, so it is taken
        // out of the scene at once.
        g->scene().Destroy(g);
    }
}

}  // namespace km
