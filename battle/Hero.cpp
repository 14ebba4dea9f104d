/*
 * Ties a combatant to the player's side by answering which army is its own and which it fights,
 * looked up in the current location at each call and null without one.
 */
#include "battle/Hero.h"

#include "battle/EnemyArmy.h"
#include "battle/HeroArmy.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(Hero);

void Hero::Visit(FieldVisitor& v) {
    Entity::Visit(v);
    v.Field("onSuperheroParticle", onSuperheroParticle);
}

Army* Hero::NotMyArmy() const {
    SpawnedLocation* loc = SpawnedLocation::Current();
    return loc ? loc->enemyArmy.Get() : nullptr;
}

Army* Hero::MyArmy() const {
    SpawnedLocation* loc = SpawnedLocation::Current();
    return loc ? loc->heroArmy.Get() : nullptr;
}

}  // namespace km
