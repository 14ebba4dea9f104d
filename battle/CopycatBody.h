#pragma once
// Lets a part of a combatant (a sprite that must sort on its own) follow the combatant
// without being its child, and vanish when the combatant is destroyed.

#include "battle/OffsetBody.h"

namespace km {

class CopycatBody : public OffsetBody {
public:
    KM_COMPONENT(CopycatBody)

    Ref<GameObject> copied;
    bool hideWhenDestroyed = true;

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override {}
    void LateUpdate() override;
};

}  // namespace km
