/*
 * Reparents the object once in Awake; a missing or self-referring mount leaves it in place.
 */
#include "battle/WeaponMount.h"

#include "engine/GameObject.h"

namespace km {

KM_REGISTER_COMPONENT(WeaponMount);

void WeaponMount::Awake() {
    GameObject* mount = mountPoint.Get();
    if (!mount || mount == gameObject()) return;
    transform().SetParent(&mount->transform(), false);
}

}  // namespace km
