#pragma once
// The booster shop and the window of the free arrow offer. The shop shows, per kind, either
// the buy buttons (state 1 of the kind's switch) or the running booster's time (state 0);
// each buy button's own switch tells whether its booster can be bought, and the diamond speed
// button shows a third state while the next one is free.

#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"
#include "presentation/AnimateUI.h"

namespace km {

class Button;
class GraphicsSwitch;
class Text;
class Timer;

class BoosterWindow : public AnimateUI {
public:
    KM_COMPONENT(BoosterWindow)

    static BoosterWindow* Instance() { return instance_.Get(); }

    Ref<GraphicsSwitch> speedSwitch, goldSwitch, dmgSwitch;
    Ref<GraphicsSwitch> adSpeedButton, adGoldButton, adDmgButton;
    Ref<GraphicsSwitch> diamondSpeedButton, diamondGoldButton, diamondDmgButton, longGoldButton;
    Ref<Timer> speedTimer, goldTimer, dmgTimer;
    Ref<Text> speedPriceText, earnPriceText, dmgPriceText, longPriceText;
    std::vector<Ref<Text>> durationTexts;
    Ref<Button> closeButton;

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

private:
    void Refresh();
    static inline Ref<BoosterWindow> instance_;
};

class FreeBoostWindow : public AnimateUI {
public:
    KM_COMPONENT(FreeBoostWindow)

    Ref<Button> freeButton;
    Ref<Button> adButton;

    // Opening marks the offer as taken and closes the floating offer.
    void OpenUI() override;
    void ClaimFreeBoost();
    void TryClaimAdBoost();

    void Visit(FieldVisitor& v) override;
    void Awake() override;
};

}  // namespace km
