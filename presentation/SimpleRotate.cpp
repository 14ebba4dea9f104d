#include "presentation/SimpleRotate.h"

#include "engine/GameObject.h"
#include "engine/Time.h"

namespace km {

KM_REGISTER_COMPONENT(SimpleRotate);
KM_REGISTER_COMPONENT(EnsureGlobalRotation);

void SimpleRotate::Update() {
    Transform& t = transform();
    t.SetRotation(Quaternion::Euler(t.rotation().EulerAngles() + speed * Time::deltaTime()));
}

void EnsureGlobalRotation::Update() {
    Transform& t = transform();
    t.SetRotation(Quaternion::Euler(rotation));
    Vector3 parent{1, 1, 1};
    if (Transform* p = t.parent()) parent = p->lossyScale();
    // A parent squashed flat on an axis leaves that axis as it is rather than dividing by 0.
    auto divide = [](float a, float b) { return b != 0 ? a / b : a; };
    t.SetLocalScale(
        {divide(scale.x, parent.x), divide(scale.y, parent.y), divide(scale.z, parent.z)});
}

}  // namespace km
