#pragma once
// Puts its object under a mount point of the character rig when it wakes (a weapon in the
// hand, an arrow spawn at the bow), keeping its local pose, so it moves with the animation.
// A template cannot place children inside a rig it nests; this is how it reaches in.

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"

namespace km {

class WeaponMount : public Component {
public:
    KM_COMPONENT(WeaponMount)

    Ref<GameObject> mountPoint;

    void Visit(FieldVisitor& v) override { v.Field("mountPoint", mountPoint); }
    void Awake() override;
};

}  // namespace km
