/*
 * Turns positions into orders for a combatant's body: which way to face, where to walk, when to
 * taunt. Awake finds the Entity on the same object, and the moves reach the body through it;
 * without either they do nothing. Walks go out through Entity::GoTowards, and arrival is then read
 * back from the body in the same call.
 */
#include "battle/EntityAI.h"

#include <cmath>
#include <string>
#include <vector>

#include "battle/Entity.h"
#include "battle/EntityBody.h"

namespace km {

KM_REGISTER_COMPONENT(EntityAI);

namespace {
struct FractionName {
    EntityAI::TargetFraction flag;
    const char* name;
};
// One table serves both reading and writing, so a new fraction needs a row here; the error text in
// VisitFractions lists the names by hand.
constexpr FractionName kFractionNames[] = {
    {EntityAI::TargetFraction::Heros, "Heros"},
    {EntityAI::TargetFraction::Enemies, "Enemies"},
    {EntityAI::TargetFraction::Neutral, "Neutral"},
};
}  // namespace

void EntityAI::VisitFractions(FieldVisitor& v, std::string_view name, TargetFraction& flags) {
    std::vector<std::string> names;
    if (!v.IsReading())
        for (auto& f : kFractionNames)
            if (Matches(flags, f.flag)) names.emplace_back(f.name);
    if (!v.Enter(name)) return;
    v.VisitValue(names);
    if (v.IsReading()) {
        // Reading replaces the old flags: ["Heros", "Neutral"] gives 1 | 4 = 5, an empty list
        // gives None, and an unknown name is reported and adds no bit.
        int bits = 0;
        for (auto& n : names) {
            bool known = false;
            for (auto& f : kFractionNames)
                if (n == f.name) {
                    bits |= static_cast<int>(f.flag);
                    known = true;
                }
            if (!known) v.Error("unknown fraction '" + n + "' (one of: Heros, Enemies, Neutral)");
        }
        flags = static_cast<TargetFraction>(bits);
    }
    v.Leave();
}

void EntityAI::Visit(FieldVisitor& v) { v.Field("defaultFaceLeft", defaultFaceLeft); }

void EntityAI::Awake() { entity = GetComponent<Entity>(); }

void EntityAI::FaceTarget(Entity* target, bool force) {
    Entity* self = entity.Get();
    if (!self || !target) return;
    EntityBody* body = self->body.Get();
    EntityBody* other = target->body.Get();
    if (!body || !other) return;
    if (body->position.x > other->position.x) body->FaceLeft(force);
    else body->FaceRight(force);
}

bool EntityAI::DefaultGoOut(float myDist, float enemyDist) {
    Entity* self = entity.Get();
    EntityBody* body = self ? self->body.Get() : nullptr;
    if (!body) return false;
    float x = body->position.x;
    float lower = defaultFaceLeft ? -enemyDist : -myDist;
    float upper = defaultFaceLeft ? myDist : enemyDist;
    if (x >= lower && x <= upper) return true;
    // The limits mirror with the side: facing right with distances 10 and 5 the strip is -10 to 5,
    // so from x = -14 the walk aims at -10.
    float bound = x < lower ? lower : upper;
    self->GoTowards({bound, body->position.y, body->position.z});
    // Arrival within 0.1 counts even if x is still just outside the strip, because the body stops
    // steering at that same distance.
    return body->ReachedDestination(0.1);
}

void EntityAI::DefaultTaunt() {
    Entity* self = entity.Get();
    EntityBody* body = self ? self->body.Get() : nullptr;
    if (!body) return;
    self->GoTowards({body->OwnBorderline(), body->position.y, body->position.z});
    if (!body->ReachedDestination(0.1)) {
        body->DerenderTaunt();
        return;
    }
    body->RenderTaunt();
    if (defaultFaceLeft) body->FaceLeft(false);
    else body->FaceRight(false);
}

float EntityAI::TargetValue(const Entity& candidate) const {
    const Entity* self = entity.Get();
    if (!self) return 0;
    // The + 10 keeps distance counting within one lane: 5 away at depth 0 gives 50, while 4 away
    // at depth 3 gives 52.
    return candidate.Distance(self) * (candidate.DistanceZ(self->BodyPosition()) + 10.0f);
}

bool EntityAI::OnFieldOpponent(const Entity& candidate, TargetFraction enemies) const {
    return candidate.IsEnlisted && std::fabs(candidate.BodyPosition().x) < 6.0f &&
           Matches(enemies, candidate.Fraction());
}

}  // namespace km
