#pragma once
// Two small turners for decorations: `SimpleRotate` spins an object at a steady rate, and
// `EnsureGlobalRotation` holds an object's world rotation and size whatever its parent does
// (a label on a figure that turns or is scaled to its bearer).

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Math.h"

namespace km {

class SimpleRotate : public Component {
public:
    KM_COMPONENT(SimpleRotate)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;
    Vector3 speed{};  // degrees a second about each axis

    void Visit(FieldVisitor& v) override { v.Field("speed", speed); }
    void Update() override;
};

class EnsureGlobalRotation : public Component {
public:
    KM_COMPONENT(EnsureGlobalRotation)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;
    Vector3 rotation{};  // Euler degrees
    Vector3 scale{1, 1, 1};

    void Visit(FieldVisitor& v) override {
        v.Field("rotation", rotation);
        v.Field("scale", scale);
    }
    void Update() override;
};

}  // namespace km
