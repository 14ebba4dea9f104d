#pragma once
// A timer ring of a workshop station: its fill shows how far the station's timer has run,
// and a tap flashes a white ring that swells for a moment.

#include <memory>

#include "core/AnimateFloat.h"
#include "core/Utils.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"

namespace km {

class Image;

class StageTimer : public Component {
public:
    KM_COMPONENT(StageTimer)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;
    static constexpr float kFlashTime = 0.05f;

    Ref<Image> filler;
    Ref<Image> whiteRing;  // may be absent
    std::unique_ptr<AnimateFloat> large;

    // `fill` is clamped to 0..1; `isSpedUp` has no look of its own.
    void SetCurrent(float fill, bool isSpedUp);
    void Tap();
    float Fill() const;

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    Utils::TimeoutCallback pending_;
    Vector3 baseScale_{1, 1, 1};
};

}  // namespace km
