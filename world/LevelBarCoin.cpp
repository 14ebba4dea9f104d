/*
 * Swells the icon in two steps: an arrival aims the scale up, and the Update that finds it at the
 * top aims it back to 1.
 */
#include "world/LevelBarCoin.h"

#include "engine/GameObject.h"

namespace km {

KM_REGISTER_COMPONENT(LevelBarCoin);

void LevelBarCoin::Awake() {
    if (!scale) scale = std::make_unique<AnimateFloat>(1.0f, kSwellSeconds, false);
}

void LevelBarCoin::OnCoinArrive() {
    // An arrival may come before Awake has run, so the animation is built on demand; Awake then
    // keeps it.
    if (!scale) Awake();
    ++arrivals_;
    inflating = true;
    scale->Set(kSwellScale);
}

void LevelBarCoin::Update() {
    if (!scale) return;
    float s = scale->Current();
    if (inflating && s >= kSwellScale) {
        inflating = false;
        scale->Set(1.0);
        s = scale->Current();
    }
    gameObject()->transform().SetLocalScale({s, s, s});
}

}  // namespace km
