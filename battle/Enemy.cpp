#include "battle/Enemy.h"

#include "battle/EnemyArmy.h"
#include "battle/EntityBody.h"
#include "battle/GameStateLink.h"
#include "battle/HeroArmy.h"
#include "battle/PremiumStats.h"
#include "presentation/ParticleManager.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(Enemy);

void Enemy::Visit(FieldVisitor& v) {
    Entity::Visit(v);
    v.Field("baseReward", baseReward);
}

Army* Enemy::NotMyArmy() const {
    SpawnedLocation* loc = SpawnedLocation::Current();
    return loc ? loc->heroArmy.Get() : nullptr;
}

Army* Enemy::MyArmy() const {
    SpawnedLocation* loc = SpawnedLocation::Current();
    return loc ? loc->enemyArmy.Get() : nullptr;
}

void Enemy::OnDeath(DamageSource& source) {
    if (stats.isDead) return;  // the reward is paid exactly once
    Entity::OnDeath(source);
    // The coin spray to the level bar belongs to the flying-coin effects, which this build
    // does not have yet; the amounts below are credited all the same.
    GameStateLink::AddXP(xp);
    float factor = 1.0f + 0.01f * static_cast<float>(PremiumStats::CoinAmountLevel());
    double credited = GameStateLink::AddGold(reward * static_cast<double>(factor));
    if (auto* pm = ParticleManager::Instance())
        pm->SpawnEarning(OffsetBody::ToRenderSpace(OverHead()) + Vector3{0, 0.5f, 0}, credited);
}

}  // namespace km
