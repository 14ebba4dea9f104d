/*
 * Feeds a battle with heroes on a timer. Start connects the location and sets the first due time,
 * and Update calls SendHero whenever that time has passed and nothing is paused. SendHero creates
 * the next template at the spawn point, sets its level and armour, and only then hands it to the
 * hero army.
 */
#include "battle/BattleSandbox.h"

#include "battle/EnemyArmy.h"
#include "battle/Entity.h"
#include "battle/HeroArmy.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(BattleSandbox);

void BattleSandbox::Visit(FieldVisitor& v) {
    v.Field("location", location);
    v.TemplateField("heroTemplates", heroTemplates);
    v.Field("interval", interval);
    v.Field("maxHeroes", maxHeroes);
    v.Field("heroLevel", heroLevel);
}

void BattleSandbox::Start() {
    // A location set in the content takes precedence over the current one.
    if (!location.Get()) location = SpawnedLocation::Current();
    if (SpawnedLocation* loc = location.Get()) loc->Connect();
    else Log::Error("battle sandbox: no location to fight in");
    nextAt_ = Time::time() + interval;
}

Entity* BattleSandbox::SendHero() {
    SpawnedLocation* loc = location.Get();
    HeroArmy* army = loc ? loc->heroArmy.Get() : nullptr;
    if (!army || heroTemplates.empty()) return nullptr;
    if (static_cast<int>(army->AliveCount()) >= maxHeroes) return nullptr;
    // The counter only grows and the remainder wraps it: with 3 templates, a count of 4 picks
    // index 1.
    const std::string& id = heroTemplates[next_ % heroTemplates.size()];
    // Advanced before the hero is made, so a template that fails does not block the ones after it.
    ++next_;
    Vector3 at = army->spawnpoint.Get() ? army->spawnpoint->transform().position() : Vector3{};
    GameObject* g = ContentLibrary::Get().Instantiate(gameObject()->scene(), id, at, {}, nullptr);
    Entity* hero = g ? g->GetComponent<Entity>() : nullptr;
    if (!hero) {
        // An instance without an Entity is removed again rather than left in the scene.
        if (g) g->scene().Destroy(g);
        return nullptr;
    }
    // -1: keep pace with the enemies, standing in for the workshops' upgrades.
    int level = heroLevel >= 0 ? heroLevel : EnemyArmy::DefaultHealthPower();
    hero->SetLevel(level, level);
    hero->ShowArmor(true);
    army->ToBattle(hero);
    return hero;
}

void BattleSandbox::Update() {
    if (SpawnedLocation::AnyPaused() || Time::time() < nextAt_) return;
    // Counted from now, so a long delay does not cause a burst of heroes; a refused hero also
    // waits a full interval.
    nextAt_ = Time::time() + interval;
    SendHero();
}

}  // namespace km
