#pragma once
// The reward dragon's window: gold on the reward scale and a few diamonds, claimed as they are
// or four times for a rewarded video. The plain reward is paid exactly once per opening:
// by the claim button, by closing the window any other way (the back key included) and by
// quitting with it open; a video that ends after that pays nothing more.

#include <cstdint>

#include "world/WindowWithDragon.h"

namespace km {

class Text;

class DragonRewardWindow : public WindowWithDragon {
public:
    KM_COMPONENT(DragonRewardWindow)
    static constexpr int kVideoMultiplier = 4;

    // ---- set in content ----
    Ref<Button> buttonClaim;  // the plain reward and every diamond fly from here
    Ref<Button> buttonAd;     // the video's coins fly from here
    Ref<Text> coins;
    Ref<Text> diamonds;
    double minFlatGain = 90, maxFlatGain = 100;
    double minGainPercent = static_cast<double>(0.14f), maxGainPercent = static_cast<double>(0.15f);
    // ---- state ----
    double gain = 0;
    int32_t diamondGain = 0;

    void Claim();
    void TryAd();

    void OnBack() override;
    void OpenUI() override;
    void CloseUI() override;
    void Awake() override;
    void OnApplicationQuit() override;
    void Visit(FieldVisitor& v) override;

private:
    void Pay(int multiplier, const Ref<Button>& coinsFrom);
    uint64_t opening_ = 0;  // a late video pays only the opening it was asked for
};

}  // namespace km
