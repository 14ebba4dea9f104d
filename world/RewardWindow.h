#pragma once
// What the level-up and wave-won windows share: a reward of gold on the reward scale and a few
// diamonds, claimed as it is or four times for a rewarded video, paid exactly once per opening
// (the claim button, the close and the quit pay the plain reward unless it was paid, except
// while a video runs), with coins and diamonds flying from the claim button to the counters.
// A video's reward pays the opening it was asked for, even if a later opening has come since.

#include <cstdint>

#include "presentation/AnimateUI.h"

namespace km {

class Button;
class Text;

class RewardWindow : public AnimateUI {
public:
    static constexpr int kVideoMultiplier = 4;

    // ---- set in content ----
    Ref<Button> buttonClaim;  // rewards fly from here
    Ref<Button> buttonAd;
    double minFlatGain = 0, maxFlatGain = 0;
    double minGainPercent = 0, maxGainPercent = 0;
    // ---- state ----
    double gain = 0;
    int32_t diamondGain = 0;
    bool claimed = true;  // nothing to pay before the first opening

    void Claim();
    void TryAd();
    void TrueClaim(bool multiply);

    void Awake() override;
    void OnApplicationQuit() override;
    void Visit(FieldVisitor& v) override;

protected:
    // What tells one window's rewards from the other's.
    struct Kind {
        const char* placement;   // of the rewarded video
        const char* source;      // of the gold and diamonds, for the game state
        int minCoins, maxCoins;  // coins flying on a claim: min up to max - 1
    };
    RewardWindow(Kind kind, double minFlat, double maxFlat, double minPercent, double maxPercent);

    // A new opening: draws the gold on the reward scale, takes the diamonds and shows both.
    void NewReward(int32_t diamonds, const Ref<Text>& coinsLabel, const Ref<Text>& diamondsLabel);

private:
    struct Reward {
        double gold;
        int32_t diamonds;
    };
    void Pay(Reward reward, int multiplier);

    Kind kind_;
    uint64_t opening_ = 0;  // counts openings, so a late video pays the one it was asked for
};

}  // namespace km
