#pragma once
// The window of every new player level from level 2 on: gold on the reward scale and a few
// diamonds, claimed as they are or four times for a rewarded video. It shows as an event of
// the game state's pop-up queue and holds the game state's pauseLevel while open.
//
// Every opening pays exactly once: the claim button, the close (back key) and the quit pay
// the plain reward unless it was paid, except while a video runs; only a watched video pays
// four times, and it pays the opening it was asked for even if a later level-up has reopened
// the window meanwhile.

#include <cstdint>

#include "presentation/AnimateUI.h"

namespace km {

class Button;
class Text;

class LevelUpScreen : public AnimateUI {
public:
    KM_COMPONENT(LevelUpScreen)

    static LevelUpScreen* Instance() { return instance_.Get(); }

    static constexpr int kVideoMultiplier = 4;
    static constexpr const char* kPlacement = "levelup";

    // ---- set in content ----
    Ref<Text> coins;
    Ref<Text> diamonds;
    double minFlatGain = 90, maxFlatGain = 100;
    double minGainPercent = 0.5, maxGainPercent = static_cast<double>(0.55f);
    Ref<Button> buttonClaim;  // coins fly from here
    Ref<Button> buttonAd;
    // ---- state ----
    double gain = 0;
    int32_t diamondGain = 0;
    bool claimed = true;  // nothing to pay before the first opening

    // `newLevel` is not used: the reward follows the reward scale when the window opens.
    void OpenForLevel(int32_t newLevel);
    void Claim();
    void TryAd();
    void TrueClaim(bool multiply);

    void OpenUI() override;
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
    static inline Ref<LevelUpScreen> instance_;
    uint64_t opening_ = 0;  // counts openings, so a late video pays the one it was asked for
};

}  // namespace km
