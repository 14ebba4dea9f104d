#pragma once
// One side of a location's battle: the combatants of that side in the field, where newcomers
// are placed, and the best-fit queries the targeting logic asks.

#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"

namespace km {

class Entity;

class Army : public Component {
public:
    // Members in the order they were enlisted, which is also the order ties are decided in.
    std::vector<Ref<Entity>> units;
    Ref<GameObject> spawnpoint;

    using ValueFunction = std::function<float(const Entity&)>;
    using Predicate = std::function<bool(const Entity&)>;

    // Current health of the members, negative health counted as 0.
    virtual double SumHP() const;
    virtual void Init() {}
    // Drops members whose object has been destroyed.
    virtual void ArmyUpdate();
    virtual void OnDeath(Entity* entity);
    virtual void ToBattle(Entity* entity);
    virtual void Timewarp(float t) = 0;

    // The qualifying member with the lowest (highest) value; ties keep the member met first;
    // null when none qualifies.
    Entity* LowestFit(const ValueFunction& value, const Predicate& predicate) const;
    Entity* HighestFit(const ValueFunction& value, const Predicate& predicate) const;
    // Members whose object still exists.
    size_t AliveCount() const;
    // Destroys every member's object at once (between waves, when a location closes).
    void DestroyAllMembers(bool immediate);

    void Visit(FieldVisitor& v) override;

protected:
    // The shared steps of enlisting; false when the entity is gone (nothing was done).
    bool Enlist(Entity* entity);
};

}  // namespace km
