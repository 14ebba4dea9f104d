#pragma once
// The base of every window a dragon brings: the dragon's timing and the analytics of offers
// the player let pass. Each window's dragon flies across the battle band once its own
// cooldown (remote configuration, by `dragonName`) has run out on game time and no dragon of
// any kind took off in the last "Dragon_Hard_Cooldown" seconds of real time. The cooldown
// stays above a second while the map or a dimming window is shown, and the dragon is neither
// seen nor tappable under the map. A tap on the flying dragon opens the window through the
// game state's pop-up queue.
//
// The dragon (set in content) carries its animator ("Fly" launches it, "Remove" sends it
// away), a world-space tap area with a button, and, as first child, its picture.

#include <string>

#include "core/Utils.h"
#include "presentation/AnimateUI.h"

namespace km {

class Button;

class WindowWithDragon : public AnimateUI {
public:
    static constexpr float kResyncAfter = 10;     // real seconds after start
    static constexpr float kIgnoredAfter = 13;    // real seconds of flight untapped
    static constexpr float kMinWhileCovered = 1;  // seconds the cooldown keeps under the map

    // ---- state ----
    bool canTap = false;
    bool claimed = false;
    float cooldownLeft = 0;  // game seconds
    // ---- set in content ----
    std::string dragonName = "normal";
    // Placement of the video, source of the currency and context of analytics; empty turns
    // the analytics of ignored offers off.
    std::string rewardedName;
    Ref<GameObject> dragon;
    Ref<Button> dragonButton;  // the tap area on the dragon

    // The dragon's cooldown: its remote value, "normal"'s for a name the table lacks.
    float Frequency() const;
    // The map or a dimming window covers the battle.
    static bool BattleCovered();
    static bool MapShown();

    virtual void DragonTap();
    virtual void SpawnDragon();

    void CloseUI() override;
    void Update() override;
    void Start() override;
    void Awake() override;
    void OnDestroy() override;
    void Visit(FieldVisitor& v) override;

protected:
    // Analytics of a passed offer ("ad_offer"): the window's dragon flew by untapped
    // ("IgnoredPopup"), or the window closed without its video ("IgnoredAd").
    void ReportIgnoredWindow() const;
    void ReportIgnoredAd() const;

private:
    void ShowDragon(bool shown);
    void FollowBattleCamera();
    Utils::TimeoutCallback resync_;
    Utils::TimeoutCallback ignored_;
    int shownState_ = -1;  // -1 unknown, 0 hidden, 1 shown
};

}  // namespace km
