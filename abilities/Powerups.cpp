/*
 * Carries out what each powerup does once it is fired, and moves the objects that fall from the
 * sky. An Unleash takes its targets from the armies PowerupManager gives at that moment and acts
 * on a copied list of them. Work that happens later goes through Utils::SetTimeout and holds Refs
 * or plain values, so it can find its object gone and stop. Falling objects move themselves in
 * Update and call the virtual OnGround once on landing, which is where BigAsteroid adds its
 * damage.
 */
#include "abilities/Powerups.h"

#include <algorithm>
#include <cmath>

#include "abilities/PowerupManager.h"
#include "battle/BattleSounds.h"
#include "battle/DamageSource.h"
#include "battle/EnemyArmy.h"
#include "battle/Entity.h"
#include "battle/EntityBody.h"
#include "battle/GameStateLink.h"
#include "battle/HeroArmy.h"
#include "battle/InvulnerableEffect.h"
#include "battle/PowerupEffects.h"
#include "battle/RainProjectile.h"
#include "core/Utils.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/render/SpriteRenderer.h"
#include "presentation/ParticleManager.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(ArrowRain);
KM_REGISTER_COMPONENT(BerserkMode);
KM_REGISTER_COMPONENT(FlamingArrows);
KM_REGISTER_COMPONENT(FlamingSwords);
KM_REGISTER_COMPONENT(Healing);
KM_REGISTER_COMPONENT(ShieldPowerup);
KM_REGISTER_COMPONENT(MobSpawnPowerup);
KM_REGISTER_COMPONENT(FakeRainArrow);
KM_REGISTER_COMPONENT(BigAsteroid);

namespace {
// The living members of an army, at this moment.
std::vector<Entity*> Members(const Army* army) {
    // The list is a copy, so a caller may heal, hurt or add effects without iterating over `units`
    // itself. Its raw pointers are for immediate use only; delayed work has to take Refs. A null
    // army gives an empty list, which spares callers a check of their own.
    std::vector<Entity*> out;
    if (!army) return out;
    for (const auto& u : army->units)
        if (Entity* e = u.Get(); e && !e->gameObject()->IsDestroying()) out.push_back(e);
    return out;
}
}  // namespace

// ---------------------------------------------------------------------------------------
// ArrowRain

void ArrowRain::Visit(FieldVisitor& v) {
    Powerup::Visit(v);
    v.TemplateField("arrow", arrow);
    v.TemplateField("fakeArrow", fakeArrow);
    v.Field("fakeArrows", fakeArrows);
    v.Field("perEnemyArrows", perEnemyArrows);
    v.Field("perBossArrows", perBossArrows);
    v.Field("fakeXBias", fakeXBias);
    v.Field("fakeZBias", fakeZBias);
    v.Field("sound", sound);
    v.Field("exactTimeOffset", exactTimeOffset);
}

float ArrowRain::Delay() const {
    // Drawn anew on every call, which spreads the projectiles of one volley over time. Any value
    // but -1, 0 included, gives them all the same delay.
    return exactTimeOffset != -1 ? exactTimeOffset : Random::Range(0.1f, 2.0f);
}

void ArrowRain::FireAt(Entity* target) {
    // No volley is aimed while the battle is paused (a video, a window over the field).
    if (!target || arrow.empty() || SpawnedLocation::AnyPaused()) return;
    // Refs, not pointers: the target or this powerup may be destroyed during the delay, and the
    // callback then does nothing.
    Ref<Entity> e(target);
    Ref<ArrowRain> self(this);
    Utils::SetTimeout(
        [self, e] {
            ArrowRain* rain = self.Get();
            Entity* t = e.Get();
            if (!rain || !t || t->gameObject()->IsDestroying()) return;
            // The position is read when the shot appears, not when it was ordered, so a target
            // that moved is still under it. A target at x 10 gets a shot starting at x 5 to 7, 8
            // to 10 units above it.
            Vector3 at = t->transform().position() +
                         Vector3{Random::Range(-1.0f, 1.0f) - 4, Random::Range(8.0f, 10.0f), 0};
            GameObject* shot = ContentLibrary::Get().Instantiate(rain->gameObject()->scene(),
                                                                 rain->arrow, at, {}, nullptr);
            if (!shot) return;
            if (auto* p = shot->GetComponent<RainProjectile>()) {
                p->caster = {};
                p->target = e;
            }
        },
        Delay());
}

// Starts no cooldown, so a booster's shots leave the slot's powerup ready.
void ArrowRain::ArrackRandom() {
    PowerupManager* m = PowerupManager::Instance();
    std::vector<Entity*> enemies = Members(m ? m->Enemies() : nullptr);
    if (enemies.empty()) return;
    // The index needs a non-empty list, hence the return above.
    FireAt(enemies[static_cast<size_t>(Random::Range(0, static_cast<int>(enemies.size())))]);
}

bool ArrowRain::Unleash() {
    if (!StartCooldown()) return false;
    BattleSounds::Play(sound);
    PowerupManager* m = PowerupManager::Instance();
    // The count is chosen per enemy: with the defaults, three normal enemies and one boss get 3 *
    // 8 + 30 = 54 shots, each with its own delay.
    for (Entity* e : Members(m ? m->Enemies() : nullptr))
        for (int i = 0, n = e->isBossy ? perBossArrows : perEnemyArrows; i < n; ++i) FireAt(e);
    if (!fakeArrow.empty()) {
        Ref<ArrowRain> self(this);
        for (int i = 0; i < fakeArrows; ++i)
            Utils::SetTimeout(
                [self] {
                    ArrowRain* rain = self.Get();
                    if (!rain) return;
                    // With the default biases this gives x from -20 to 16 and z from -3 to 3, at
                    // height 9. These objects aim at nobody, so they fall even when there are no
                    // enemies.
                    Vector3 at{Random::Range(-rain->fakeXBias, rain->fakeXBias) - 2, 9,
                               Random::Range(-rain->fakeZBias, rain->fakeZBias)};
                    ContentLibrary::Get().Instantiate(rain->gameObject()->scene(), rain->fakeArrow,
                                                      at, {}, nullptr);
                },
                Delay());
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The standing effects

bool BerserkMode::Unleash() {
    if (!StartCooldown()) return false;
    // The 10 is fixed here, while the flaming effects take their duration from content.
    return PowerupEffects::ActivateBerserk(10);
}

void FlamingArrows::Visit(FieldVisitor& v) {
    Powerup::Visit(v);
    v.Field("duration", duration);
}
bool FlamingArrows::Unleash() {
    if (!StartCooldown()) return false;
    return PowerupEffects::ActivateFlamingArrows(duration);
}

void FlamingSwords::Visit(FieldVisitor& v) {
    Powerup::Visit(v);
    v.Field("duration", duration);
}
bool FlamingSwords::Unleash() {
    if (!StartCooldown()) return false;
    return PowerupEffects::ActivateFlamingSwords(duration);
}

// ---------------------------------------------------------------------------------------
// Healing, shield, mob

void Healing::Visit(FieldVisitor& v) {
    Powerup::Visit(v);
    v.Field("particleName", particleName);
    v.TemplateField("particleTemplate", particleTemplate);
    v.Field("period", period);
    v.Field("duration", duration);
    v.Field("percent", percent);
}

bool Healing::Unleash() {
    if (!StartCooldown()) return false;
    // Copied by value so the delayed heals need nothing from this powerup. Each heal looks up the
    // heroes again, so one who joins midway gets the remaining heals.
    const float share = percent;
    auto healAll = [share] {
        PowerupManager* m = PowerupManager::Instance();
        for (Entity* h : Members(m ? m->Heroes() : nullptr))
            h->Heal(h->stats.MaxHP() * static_cast<double>(share));
    };
    // A period of 0 or less would schedule for ever; it heals once.
    const float step = period > 0 ? period : duration + 1;
    // The end is excluded: a duration of 3 with a period of 0.5 heals at 0, 0.5 and so on to 2.5,
    // six times, each for a tenth of maximum health.
    for (float t = 0; t < duration; t += step) {
        if (t == 0)
            healAll();
        else
            Utils::SetTimeout(healAll, t);
    }
    PowerupManager* m = PowerupManager::Instance();
    for (Entity* h : Members(m ? m->Heroes() : nullptr)) {
        EntityBody* body = h->body.Get();
        GameObject* renderer = body ? body->bodyRenderer.Get() : nullptr;
        // The effect sits on the drawn body where there is one, otherwise at the hero's own
        // position.
        const Vector3 at = renderer ? renderer->transform().position() : h->transform().position();
        if (GameObject* g = SpawnAbilityEffect(particleName, particleTemplate, at, h->gameObject());
            g && body)
            g->transform().SetLocalScale(g->transform().localScale() * body->largeness);
    }
    return true;
}

bool ShieldPowerup::Unleash() {
    if (!StartCooldown()) return false;
    PowerupManager* m = PowerupManager::Instance();
    // Reaches only the heroes present now; each gets an effect object of its own.
    for (Entity* h : Members(m ? m->Heroes() : nullptr))
        h->AddEffect(std::make_shared<InvulnerableEffect>(10.0f));
    return true;
}

void MobSpawnPowerup::Visit(FieldVisitor& v) {
    Powerup::Visit(v);
    v.TemplateField("mobs", mobs);
}

bool MobSpawnPowerup::Unleash() {
    PowerupManager* m = PowerupManager::Instance();
    HeroArmy* army = m ? m->Heroes() : nullptr;
    // Without an open location the mob would be made for nobody: it is kept, not spent.
    if (!army) {
        Log::Warning("MobSpawnPowerup: no hero army to send the mob to; not used");
        return false;
    }
    if (!StartCooldown()) return false;
    // One number serves health and damage: player level 5 at 10 power per level gives 50.
    const int level = GameStateLink::PlayerLevel() * GameStateLink::PowerPerLevel();
    for (const std::string& id : mobs) {
        GameObject* g = ContentLibrary::Get().Instantiate(id);
        Entity* e = g ? g->GetComponent<Entity>() : nullptr;
        if (!e) {
            Log::Error("MobSpawnPowerup: '" + id + "' is not a fighter");
            // Destroyed so that an object that cannot fight does not stay in the scene; the other
            // mobs still come.
            if (g) g->scene().Destroy(g);
            continue;
        }
        // Levels are set before the fighter is handed to the army, so it joins at full strength.
        e->stats.SetHealthLevel(level);
        e->stats.DamageLevel = level;
        army->ToBattle(e);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Falling objects

void FakeRainArrow::Visit(FieldVisitor& v) {
    v.Field("velocity", velocity);
    v.Field("speed", speed);
}

void FakeRainArrow::Start() {
    // Only the direction of the content's velocity counts; `speed` sets the length. The default
    // (0.3, -1) at speed 20 becomes about (5.75, -19.16), turned to about -73 degrees.
    velocity = velocity.Normalized() * speed;
    if (velocity.x != 0 || velocity.y != 0)
        transform().SetRotation(
            Quaternion::Euler(0, 0, std::atan2(velocity.y, velocity.x) * kRad2Deg));
}

void FakeRainArrow::Update() {
    if (onGround) {
        // From 2 down to 0 over a second: opaque for the first half, then fading.
        const float alpha =
            std::clamp(2.0f * (1.0f - (Time::unscaledTime() - landedAt_)), 0.0f, 1.0f);
        if (auto* sprite = gameObject()->GetComponentInChildren<SpriteRenderer>()) {
            Color c = sprite->color();
            c.a = alpha;
            sprite->SetColor(c);
        }
        return;
    }
    // The fall follows game time, while the fade above follows unscaled time.
    Vector3 p = transform().position() + velocity * Time::deltaTime();
    transform().SetPosition(p);
    if (p.y <= 0) {
        // Set before OnGround, so the next Update takes the fading branch and the landing runs
        // once.
        onGround = true;
        landedAt_ = Time::unscaledTime();
        OnGround();
    }
}

void FakeRainArrow::OnGround() {
    Ref<GameObject> self(gameObject());
    // The delay equals the length of the fade in Update; change the two together.
    Utils::SetTimeout(
        [self] {
            if (GameObject* g = self.Get()) g->scene().Destroy(g);
        },
        1.0f);
}

void BigAsteroid::OnGround() {
    // The base call schedules the object's removal; without it the asteroid would stay after
    // landing.
    FakeRainArrow::OnGround();
    PowerupManager* m = PowerupManager::Instance();
    for (Entity* e : Members(m ? m->Enemies() : nullptr)) {
        // A share of maximum health, not of what is left: a boss with 1000 at most is hit for 500
        // even at 400.
        DamageSource hit(nullptr, e, e->stats.MaxHP() * (e->isBossy ? 0.5 : 1.0),
                         DamageSource::Type::PHYSICAL, false);
        e->RecieveDamage(hit);
    }
}

}  // namespace km
