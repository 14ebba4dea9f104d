#pragma once
// The wave read-out the game state keeps: "Wave n/N", the enemies left and a bar that grows
// symmetrically from a sliver to the full width. The texts and the bar's anchors are kept
// here; the widgets they are shown on are attached by the screen that owns them.

#include <functional>
#include <memory>
#include <string>

#include "core/AnimateFloat.h"

namespace km {

struct WaveInfoDisplayer {
    std::string waveText;
    std::string hpText;
    float barMinX = 0.455f, barMaxX = 0.545f;  // horizontal anchors of the bar
    std::shared_ptr<AnimateFloat> barAnim;
    int shownWaveNumber = 0;

    // Widgets that show the values, when a screen provides them.
    std::function<void(const std::string&)> showWave;
    std::function<void(const std::string&)> showHp;
    std::function<void(float, float)> showBar;

    void SetWaveText(std::string t) {
        waveText = std::move(t);
        if (showWave) showWave(waveText);
    }
    void SetHpText(std::string t) {
        hpText = std::move(t);
        if (showHp) showHp(hpText);
    }
    void SetBarAnchors(float minX, float maxX) {
        barMinX = minX;
        barMaxX = maxX;
        if (showBar) showBar(minX, maxX);
    }
};

}  // namespace km
