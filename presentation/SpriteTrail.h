#pragma once
// A red after-image behind a fast sprite: `frameCount` copies of its sprite, each one frame
// behind the next and fainter, the oldest invisible.

#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Ref.h"

namespace km {

class SpriteRenderer;

class SpriteTrail : public Component {
public:
    KM_COMPONENT(SpriteTrail)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    int frameCount = 15;
    // Oldest first; the object's own renderer last.
    std::vector<Ref<SpriteRenderer>> trail;

    void Visit(FieldVisitor& v) override { v.Field("frameCount", frameCount); }
    void Start() override;
    // After the frame's movement, so each copy takes where the newer one was drawn.
    void LateUpdate() override;
    void OnDestroy() override;
};

}  // namespace km
