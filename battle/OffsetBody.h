#pragma once
// The pseudo-perspective of the side-on battle: x runs along the field, y is up and z is
// depth. A body lifts its sprite by `heightScale` per unit of depth and sorts deeper bodies
// behind nearer ones. Static scenery uses this component alone; combatants use EntityBody.

#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Math.h"

namespace km {

class Renderer;

class OffsetBody : public Component {
public:
    KM_COMPONENT(OffsetBody)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Bodies;

    static inline float heightScale = 0.2f;

    bool isStatic = true;
    // Every renderer under the body (sprites and particle systems alike), inactive included.
    std::vector<Ref<Renderer>> renderers;
    Ref<GameObject> bodyRenderer;
    int lastOrder = 0;

    static Vector3 ToRenderSpace(Vector3 v) { return {v.x, v.y + v.z * heightScale, v.z}; }
    static Vector3 ToRealSpace(Vector3 v) { return {v.x, v.y - v.z * heightScale, v.z}; }

    void UpdateOffset();
    // Callers invoke it after adding or removing child sprites (effect attachments, armour).
    void UpdateChildSprites();

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

protected:
    void GatherRenderers(std::vector<Ref<Renderer>>& out) const;
};

}  // namespace km
