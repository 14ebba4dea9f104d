/*
 * Each logic step chooses an opponent afresh, then attacks it if the weapon reaches and walks
 * towards it otherwise. With no candidate the unit taunts, and the stored target is cleared.
 */
#include "battle/BasicEntityAI.h"

#include "battle/Army.h"
#include "battle/Entity.h"
#include "battle/EntityBody.h"
#include "battle/Weapon.h"

namespace km {

KM_REGISTER_COMPONENT(BasicEntityAI);

void BasicEntityAI::Visit(FieldVisitor& v) {
    EntityAI::Visit(v);
    VisitFractions(v, "enemies", enemies);
}

void BasicEntityAI::Logic() {
    if (!DefaultGoOut(5.5f, 4.5f)) return;
    Entity* self = entity.Get();
    Army* opponents = self ? self->NotMyArmy() : nullptr;
    Entity* current = target.Get();
    Entity* chosen = nullptr;
    if (opponents) {
        chosen = opponents->LowestFit([this](const Entity& e) { return TargetValue(e); },
                                      [this, current](const Entity& e) {
                                          // A count of 2 still leaves room for this unit as the
                                          // third attacker. The current target is exempt from the
                                          // limit, or a unit that is itself among the three would
                                          // drop its own target.
                                          return OnFieldOpponent(e, enemies) &&
                                                 (&e == current || e.AttackedCount() <= 2) && !e.stats.isDead;
                                      });
    }
    target = chosen;
    if (!chosen) {
        DefaultTaunt();
        return;
    }
    // `self` cannot be null here: a chosen opponent requires an opposing army, which was obtained
    // through it.
    EntityBody* body = self->body.Get();
    body->DerenderTaunt();
    Weapon* w = self->weapon.Get();
    if (w && w->InRange(self, chosen, 0.9f)) {
        FaceTarget(chosen, true);
        self->Attack(chosen, false);
    } else {
        self->GoTowards(chosen->BodyPosition());
    }
}

}  // namespace km
