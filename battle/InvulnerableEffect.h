#pragma once
// A shield: every hit on the host is set to 0. Lowest priority in use, so it has the last word
// after every other damage handler.

#include "battle/StatusEffect.h"

namespace km {

class InvulnerableEffect : public StatusEffect {
public:
    explicit InvulnerableEffect(float duration);
};

}  // namespace km
