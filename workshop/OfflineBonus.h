#pragma once
// The bonus for the time the game was away: the reward scale times the share of two hours
// the absence lasted (capped at one level's income), offered in a pop-up of the game state's
// queue two seconds after the game starts or comes back, collected as it is or four times
// for a rewarded video. Paid without boosters and without counting to lifetime gold.
//
// The absence runs on the wall clock from "LastPlayed", which the game state writes when the
// game goes to the background or quits. A clock set back (a negative absence) offers nothing
// and keeps the stamp, so the real absence still counts once the clock is right again; a
// damaged stamp reads as now. Once an offer is settled (paid or closed unpaid) the stamp
// moves to now, so one absence is offered once even when the game never went to the
// background in between.

#include <string_view>

#include "core/Utils.h"
#include "engine/Clock.h"
#include "presentation/AnimateUI.h"

namespace km {

class Button;
class Text;

class OfflineBonusWindow : public AnimateUI {
public:
    KM_COMPONENT(OfflineBonusWindow)

    static OfflineBonusWindow* Instance() { return instance_.Get(); }

    static constexpr int kVideoMultiplier = 4;
    static constexpr std::string_view kPlacement = "offline_bonus";
    static constexpr std::string_view kLastPlayedKey = "LastPlayed";
    static constexpr float kMinMinutes = 5;     // an absence up to this long offers nothing
    static constexpr float kFullMinutes = 120;  // from this long on the bonus is capped
    static constexpr float kOpenDelay = 2;      // real seconds

    // ---- set in content ----
    Ref<Text> amountText;
    Ref<Button> buttonClaim;  // coins fly from here for the plain bonus
    Ref<Button> buttonAd;     // and from here for the video's
    // ---- state ----
    double amount = 0;
    bool claimed = true;  // nothing offered yet

    static DateTime LastPlayed();
    static void SetLastPlayed(DateTime when);
    // The bonus for `minutes` of absence at reward scale `scale`: 0 up to five minutes (and
    // for a negative or non-number absence), at most `scale`.
    static double BonusFor(float minutes, double scale);

    // Measures the absence and, when there is a bonus, queues the window to offer it.
    void CheckForBonus();
    void Claim();
    void TryAd();
    // An offer is waiting in the queue or shown.
    bool Offering() const { return !claimed; }

    void CloseUI() override;
    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;

private:
    static double RewardScale();
    void Offer(double bonus);
    void OpenOffer();
    void Pay(int multiplier, Button* from, int minCoins, int maxCoins);
    void Settle();
    static inline Ref<OfflineBonusWindow> instance_;
    Utils::TimeoutCallback pendingOpen_;
    float absenceMinutes_ = 0;  // measured by the last check
    bool queued_ = false;       // queued in the pop-up queue and not closed since
};

}  // namespace km
