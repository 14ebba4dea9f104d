#pragma once
// The window of every new player level from level 2 on (a RewardWindow: gold on the reward
// scale and a few diamonds, paid once per opening, four times for a video). It shows as an
// event of the game state's pop-up queue and holds the game state's pauseLevel while open.

#include <cstdint>

#include "world/RewardWindow.h"

namespace km {

class Text;

class LevelUpScreen : public RewardWindow {
public:
    KM_COMPONENT(LevelUpScreen)

    static LevelUpScreen* Instance() { return instance_.Get(); }

    static constexpr const char* kPlacement = "levelup";

    LevelUpScreen();

    // ---- set in content ----
    Ref<Text> coins;
    Ref<Text> diamonds;

    // `newLevel` is not used: the reward follows the reward scale when the window opens.
    void OpenForLevel(int32_t newLevel);

    void OpenUI() override;
    void CloseUI() override;
    void Visit(FieldVisitor& v) override;
    void Awake() override;

private:
    static inline Ref<LevelUpScreen> instance_;
};

}  // namespace km
