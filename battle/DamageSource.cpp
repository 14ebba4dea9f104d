/*
 * Fills a hit record with the given values as they are, without checking the amount.
 */
#include "battle/DamageSource.h"

#include "battle/Entity.h"

namespace km {

DamageSource::DamageSource(Entity* dealer_, Entity* reciever_, double amount_, Type type_, bool critical)
    : dealer(dealer_), reciever(reciever_), amount(amount_), type(type_), isCritical(critical) {}

}  // namespace km
