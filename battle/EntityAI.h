#pragma once
// The combatant's decision step, run once a frame by its entity unless a status effect holds
// it. Both kinds first walk onto the battlefield strip and, with no opponent left, wait at
// their own side's border line and taunt.

#include <cstdint>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"

namespace km {

class Entity;

class EntityAI : public Component {
public:
    KM_COMPONENT(EntityAI)

    // Flags: an AI's `enemies` may hold several; an entity's own fraction is exactly one.
    enum class TargetFraction : int { None = 0, Heros = 1, Enemies = 2, Neutral = 4 };

    Ref<Entity> entity;
    bool defaultFaceLeft = false;

    void Visit(FieldVisitor& v) override;
    void Awake() override;

    virtual void Logic() {}
    void FaceTarget(Entity* target, bool force);
    bool DefaultGoOut(float myDist, float enemyDist);
    void DefaultTaunt();

    static bool Matches(TargetFraction set, TargetFraction f) {
        return (static_cast<int>(set) & static_cast<int>(f)) != 0;
    }
    // Reads and writes a flag set as a list of names: ["Heros", "Enemies"].
    static void VisitFractions(FieldVisitor& v, std::string_view name, TargetFraction& flags);

protected:
    // Distance weighted heavily by the depth difference, so a combatant keeps to its lane.
    float TargetValue(const Entity& candidate) const;
    // Enlisted, on the field (|x| < 6) and of a fraction in `enemies`.
    bool OnFieldOpponent(const Entity& candidate, TargetFraction enemies) const;
};

constexpr EntityAI::TargetFraction operator|(EntityAI::TargetFraction a, EntityAI::TargetFraction b) {
    return static_cast<EntityAI::TargetFraction>(static_cast<int>(a) | static_cast<int>(b));
}

}  // namespace km
