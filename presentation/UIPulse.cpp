/*
 * Swings an object's scale and position through a cosine cycle: Update advances the cycle or
 * counts down the rest, and Phase turns the time into both the scale and the offset.
 */
#include "presentation/UIPulse.h"

#include <cmath>
#include <numbers>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Time.h"

namespace km {

KM_REGISTER_COMPONENT(UIPulse);

namespace {
float Phase(float t, float period) {
    return period > 0 ? std::cos(2 * std::numbers::pi_v<float> * t / period) : 1.0f;
}
}  // namespace

void UIPulse::Visit(FieldVisitor& v) {
    v.Field("shallPulse", shallPulse);
    v.Field("inPulse", inPulse);
    v.Field("period", period);
    v.Field("interval", interval);
    v.Field("minScale", minScale);
    v.Field("maxScale", maxScale);
    v.Field("offsetWhenMin", offsetWhenMin);
    v.Field("offsetWhenMax", offsetWhenMax);
    v.Field("defaultMin", defaultMin);
}

void UIPulse::Awake() {
    currScale = transform().localScale().x;
    useOffset = offsetWhenMin != Vector3{} || offsetWhenMax != Vector3{};
}

Vector3 UIPulse::OffsetAt(float t) const {
    const float c = Phase(t, period);
    const Vector3 span = offsetWhenMax - offsetWhenMin;
    if (defaultMin) return offsetWhenMax + span * (0.5f * c);
    return offsetWhenMin + span * (0.5f * (1 - c));
}

void UIPulse::Update() {
    Transform& t = transform();
    // Last frame's offset comes off first, so the pulse never drags the object away.
    if (useOffset) t.SetPosition(t.position() - OffsetAt(time));
    if (shallPulse) inPulse = true;
    if (inPulse) {
        // Strictly below zero: toNext starts at 0, so the first pulsing frame only counts down.
        if (toNext < 0) {
            time += Time::unscaledDeltaTime();
            if (time > period) {
                time = 0;
                toNext = interval;
                if (!shallPulse) inPulse = false;
            }
            const float c = Phase(time, period);
            const float k = defaultMin ? c : 1 - c;
            // With scales 1 and 1.1 and defaultMin clear, k runs 0, 2, 0 and the scale 1, 1.1, 1;
            // with it set, k runs 1, -1, 1 and the scale 1.05, 0.95, 1.05.
            currScale = minScale + 0.5f * k * (maxScale - minScale);
        } else {
            toNext -= Time::deltaTime();
        }
    }
    t.SetLocalScale({currScale, currScale, currScale});
    // The next update subtracts this same value, so period, defaultMin and the offsets must not
    // change in between, or the object drifts.
    if (useOffset) t.SetPosition(t.position() + OffsetAt(time));
}

}  // namespace km
