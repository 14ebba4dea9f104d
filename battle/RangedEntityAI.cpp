/*
 * Picks a target on each logic run, then retreats, shoots or approaches, in that order of
 * preference. `target` carries over between runs and is replaced only when a new candidate turns
 * up. Without one the entity taunts.
 */
#include "battle/RangedEntityAI.h"

#include <cmath>

#include "battle/Army.h"
#include "battle/Entity.h"
#include "battle/EntityBody.h"
#include "battle/Weapon.h"

namespace km {

KM_REGISTER_COMPONENT(RangedEntityAI);

void RangedEntityAI::Visit(FieldVisitor& v) {
    EntityAI::Visit(v);
    VisitFractions(v, "enemies", enemies);
    v.Field("dangerDistance", dangerDistance);
}

void RangedEntityAI::Logic() {
    // Nothing below runs until `DefaultGoOut` returns true.
    if (!DefaultGoOut(5.5f, 4.5f)) return;
    Entity* self = entity.Get();
    if (!self) return;
    // Dead candidates are not excluded: a ranged attacker may keep shooting at a body until
    // it is removed from the field.
    if (Army* opponents = self->NotMyArmy()) {
        Entity* candidate = opponents->HighestFit([this](const Entity& e) { return TargetValue(e); },
                                                  [this](const Entity& e) { return OnFieldOpponent(e, enemies); });
        if (candidate) target = candidate;
    }
    Entity* t = target.Get();
    if (!t) {
        DefaultTaunt();
        return;
    }
    EntityBody* body = self->body.Get();
    body->DerenderTaunt();
    Weapon* w = self->weapon.Get();
    // All conditions must hold for a retreat. With a danger distance of 2, a ready weapon and a
    // target 1.5 away, it backs off at x = 3, but at x = 4.6 it goes on to the range check, so
    // retreating cannot carry it ever further out.
    if (self->Distance(t) < dangerDistance && w && w->IsReady() && std::fabs(body->position.x) < 4.5f) {
        self->GoAway(t->BodyPosition());
        return;
    }
    if (w && w->InRange(self, t, 0.9f)) {
        FaceTarget(t, true);
        self->Attack(t, true);
    } else {
        // Also the path without a weapon: it simply walks up to the target.
        self->GoTowards(t->BodyPosition());
    }
}

}  // namespace km
