#pragma once
// The window after a won wave: what the wave was (enemies, their total health), gold on the
// reward scale and a few diamonds, claimed as they are or four times for a rewarded video.
// It opens inside the wave-end event of the pop-up queue, holds the battle (SoftClose) while
// open, and on closing resumes it and lets the enemy army go on to the next wave.
//
// A RewardWindow: every opening pays exactly once, four times for a video.

#include <cstdint>

#include "world/RewardWindow.h"

namespace km {

class SpawnedLocation;
class Text;
class Wave;

class WaveWinScreen : public RewardWindow {
public:
    KM_COMPONENT(WaveWinScreen)

    static WaveWinScreen* Instance() { return instance_.Get(); }

    static constexpr const char* kPlacement = "wave_complete";

    WaveWinScreen();

    // ---- set in content ----
    Ref<Text> killsDisplay, dmgDisplay, coinsDisplay, diamondsDisplay;
    // ---- state ----
    // What the shown wave was; the wave itself is not kept (the army may replace its list).
    int shownKills = 0;
    double shownWaveHP = 0;

    void OpenForWave(const Wave& wave);

    void CloseUI() override;
    void Visit(FieldVisitor& v) override;
    void Awake() override;

private:
    static inline Ref<WaveWinScreen> instance_;
    Ref<SpawnedLocation> heldLocation_;  // the location this opening paused, resumed on close
};

}  // namespace km
