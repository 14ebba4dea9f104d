/*
 * Keeps one side's combatants as references that read as null once their object is gone, so each
 * loop here resolves an entry before using it. Enlisting adds an entity once, places it near the
 * spawn point and gives it the shared speed effect. Entries leave through OnDeath or the sweep in
 * ArmyUpdate, and the fit queries scan whatever is left in order.
 */
#include "battle/Army.h"

#include <algorithm>

#include "battle/Entity.h"
#include "battle/EntityBody.h"
#include "battle/PremiumStats.h"
#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/Scene.h"

namespace km {

void Army::Visit(FieldVisitor& v) { v.Field("spawnpoint", spawnpoint); }

double Army::SumHP() const {
    double sum = 0;
    // Health of 30, -5 and 20 adds up to 50, not 45: an overkilled member does not lower the
    // total.
    for (auto& ref : units)
        if (Entity* e = ref.Get()) sum += std::max(0.0, e->stats.CurrentHP);
    return sum;
}

void Army::ArmyUpdate() {
    std::erase_if(units, [](const Ref<Entity>& r) { return r.Get() == nullptr; });
}

void Army::OnDeath(Entity* entity) {
    std::erase_if(units, [entity](const Ref<Entity>& r) { return r.Get() == entity; });
}

size_t Army::AliveCount() const {
    return static_cast<size_t>(std::count_if(units.begin(), units.end(), [](const Ref<Entity>& r) { return r.Get(); }));
}

void Army::ToBattle(Entity* entity) { Enlist(entity); }

bool Army::Enlist(Entity* entity) {
    if (!entity || entity->IsDestroying() || IsDestroying()) return false;
    // The workshop's ground shadow stays behind when the hero leaves; combatants in the field
    // carry their own flat shadow sprite.
    EntityBody* body = entity->body.Get();
    if (body) body->UpdateChildSprites();
    entity->IsEnlisted = true;
    Ref<Entity> ref(entity);
    // Enlisting a member again adds no second entry, but the placing and the effect below are
    // repeated.
    if (std::find(units.begin(), units.end(), ref) == units.end()) units.push_back(ref);
    if (GameObject* sp = spawnpoint.Get()) {
        Transform& t = sp->transform();
        // A random offset of up to 3 units either way along the spawn point's forward axis keeps
        // newcomers from piling up on one spot.
        Vector3 at = t.position() + (t.rotation() * Vector3::Forward()) * Random::Range(-3.0f, 3.0f);
        if (body) body->Blink(at);
        else entity->transform().SetPosition(at);
    }
    entity->AddEffect(PremiumStats::battleSpeedEffect());
    return true;
}

Entity* Army::LowestFit(const ValueFunction& value, const Predicate& predicate) const {
    Entity* best = nullptr;
    float bestValue = 0;
    for (auto& ref : units) {
        Entity* e = ref.Get();
        if (!e || !predicate(*e)) continue;
        float v = value(*e);
        // The first qualifying member is taken whatever its value; after that only a strictly
        // lower one replaces it. Values 3, 2, 2 pick the second member.
        if (!best || v < bestValue) {
            best = e;
            bestValue = v;
        }
    }
    return best;
}

// The wrapper captures `value` by reference, which holds because LowestFit uses it only during
// this call.
Entity* Army::HighestFit(const ValueFunction& value, const Predicate& predicate) const {
    // The highest value is the lowest negated one; ties still keep the first unit.
    return LowestFit([&value](const Entity& e) { return -value(e); }, predicate);
}

void Army::DestroyAllMembers(bool immediate) {
    // Loops over a copy, because destroying an object may lead back to this army and change
    // `units` meanwhile.
    auto members = units;
    for (auto& ref : members)
        if (Entity* e = ref.Get()) {
            GameObject* g = e->gameObject();
            if (immediate) g->scene().DestroyImmediate(g);
            else g->scene().Destroy(g);
        }
    ArmyUpdate();
}

}  // namespace km
