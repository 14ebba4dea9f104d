/*
 * Detaches itself from its parent on waking and from then on copies the parent's position late in
 * each frame, before applying its offset.
 */
#include "battle/CopycatBody.h"

#include "engine/GameObject.h"

namespace km {

KM_REGISTER_COMPONENT(CopycatBody);

void CopycatBody::Visit(FieldVisitor& v) {
    OffsetBody::Visit(v);
    v.Field("hideWhenDestroyed", hideWhenDestroyed);
}

void CopycatBody::Awake() {
    OffsetBody::Awake();
    GameObject* parent = gameObject()->parent();
    copied = parent;
    if (parent) transform().SetParent(nullptr, true);
}

void CopycatBody::LateUpdate() {
    // An object that had no parent counts as orphaned too, so it is hidden at once unless
    // hideWhenDestroyed is off.
    if (GameObject* c = copied.Get()) {
        transform().SetPosition(c->transform().position());
    } else if (hideWhenDestroyed) {
        gameObject()->SetActive(false);
        return;
    }
    UpdateOffset();
}

}  // namespace km
