#pragma once
// A decoration that breathes: while shallPulse is set the object's uniform scale (and, when
// offsets are given, its position) swings through a cosine cycle of `period` seconds of real
// time, then rests `interval` seconds of game time. Clearing shallPulse lets the running
// cycle finish instead of snapping back.

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"

namespace km {

class UIPulse : public Component {
public:
    KM_COMPONENT(UIPulse)

    bool shallPulse = false;  // a pulse is wanted
    bool inPulse = false;     // a cycle is running
    float period = 1;         // seconds of one cycle
    float interval = 1;       // seconds of rest between cycles
    float minScale = 1;
    float maxScale = 1.1f;
    Vector3 offsetWhenMin{};
    Vector3 offsetWhenMax{};
    // Selects the curve: set, the cycle starts half-way up and swings about minScale; clear,
    // it starts at minScale and rises to maxScale half-way through.
    bool defaultMin = false;

    float CurrentScale() const { return currScale; }
    // The offset added to the position at a moment of the cycle.
    Vector3 OffsetAt(float t) const;

    void Awake() override;
    void Update() override;
    void Visit(FieldVisitor& v) override;

private:
    float currScale = 1;
    float time = 0;    // seconds into the cycle
    float toNext = 0;  // seconds of rest left
    bool useOffset = false;
};

}  // namespace km
