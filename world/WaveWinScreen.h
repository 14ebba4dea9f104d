#pragma once
// The window after a won wave: what the wave was (enemies, their total health), gold on the
// reward scale and a few diamonds, claimed as they are or four times for a rewarded video.
// It opens inside the wave-end event of the pop-up queue, holds the battle (SoftClose) while
// open, and on closing resumes it and lets the enemy army go on to the next wave.
//
// Every opening pays exactly once, as the level-up window does.

#include <cstdint>

#include "presentation/AnimateUI.h"

namespace km {

class Button;
class SpawnedLocation;
class Text;
class Wave;

class WaveWinScreen : public AnimateUI {
public:
    KM_COMPONENT(WaveWinScreen)

    static WaveWinScreen* Instance() { return instance_.Get(); }

    static constexpr int kVideoMultiplier = 4;
    static constexpr const char* kPlacement = "wave_complete";

    // ---- set in content ----
    Ref<Button> buttonClaim;  // rewards fly from here
    Ref<Button> buttonAd;
    double minFlatGain = 10, maxFlatGain = 100;
    float minGainPercent = 0.01f, maxGainPercent = 0.03f;
    Ref<Text> killsDisplay, dmgDisplay, coinsDisplay, diamondsDisplay;
    // ---- state ----
    bool claimed = true;  // nothing to pay before the first opening
    double coinGain = 0;
    int32_t diamondGain = 0;
    // What the shown wave was; the wave itself is not kept (the army may replace its list).
    int shownKills = 0;
    double shownWaveHP = 0;

    void OpenForWave(const Wave& wave);
    void Claim();
    void TryAd();
    void TrueClaim(bool multiply);

    void CloseUI() override;
    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void OnApplicationQuit() override;

private:
    struct Reward {
        double gold;
        int32_t diamonds;
    };
    void Pay(Reward reward, int multiplier);
    static inline Ref<WaveWinScreen> instance_;
    uint64_t opening_ = 0;
    Ref<SpawnedLocation> heldLocation_;  // the location this opening paused, resumed on close
};

}  // namespace km
