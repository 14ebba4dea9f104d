#pragma once
// A coin or diamond icon of the top bar that swells as each flying coin lands on it: up to
// 1.3 over 0.07 s of real time and back to 1 over the same, restarting from the size it has
// when arrivals come faster than a whole swell.

#include <memory>

#include "core/AnimateFloat.h"
#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class LevelBarCoin : public Component {
public:
    KM_COMPONENT(LevelBarCoin)

    static constexpr float kSwellScale = 1.3f;
    static constexpr float kSwellSeconds = 0.07f;

    bool inflating = false;
    std::unique_ptr<AnimateFloat> scale;

    void OnCoinArrive();
    int arrivals() const { return arrivals_; }

    void Awake() override;
    void Update() override;

private:
    int arrivals_ = 0;
};

}  // namespace km
