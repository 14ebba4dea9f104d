#pragma once
// The hourly tax: once `cooldown` hours have passed since the last collection a tax of
// flatGain + gainPercent of the reward scale falls due, to be collected as it is or four
// times for a rewarded video. Paid without boosters and without counting to lifetime gold.
//
// The last collection is kept on the wall clock ("LastTax", the tick count as decimal text),
// so the hour runs on while the game is closed. A missing or damaged stamp reads as the
// earliest date (a tax due at once); a clock set back by more than one cooldown is taken as
// a collection now, so the wait never grows past one cooldown.

#include <string_view>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"

namespace km {

class Button;
class Text;
class Timer;

class TaxManager : public Component {
public:
    KM_COMPONENT(TaxManager)

    static TaxManager* Instance() { return instance_.Get(); }

    static constexpr int kVideoMultiplier = 4;
    static constexpr std::string_view kPlacement = "tax";
    static constexpr std::string_view kLastTaxKey = "LastTax";

    // ---- set in content ----
    Ref<Timer> timer;                 // count-down while nothing is due
    Ref<GameObject> whenCollectable;  // shown while a tax is due
    Ref<GameObject> pulser;           // attention effect while a tax is due
    Ref<Text> amountDisplay;
    Ref<Button> collectButton;
    Ref<Button> adButton;
    float cooldown = 1;  // hours
    double flatGain = 50;
    float gainPercent = 0.03f;
    // ---- state ----
    double amount = -1;  // the due tax; -1: none due

    static DateTime LastTax();
    static void SetLastTax(DateTime when);
    bool Due() const { return amount >= 0; }
    // Seconds until the next tax, 0 when one is due.
    double SecondsUntilDue() const;

    void Collect();
    void TryAd();
    void TrueCollect(bool multiply);

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

private:
    void Refresh();
    static inline Ref<TaxManager> instance_;
};

}  // namespace km
