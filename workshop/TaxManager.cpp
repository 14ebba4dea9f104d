/*
 * Turns elapsed clock time into a gold tax. Update compares the saved stamp of the last collection
 * with the current time and sets `amount` once the cooldown has passed; Refresh then shows either
 * the collectable sum or the countdown. A plain tap and a rewarded video both end in TrueCollect,
 * which renews the stamp, resets `amount` and pays.
 */
#include "workshop/TaxManager.h"

#include <charconv>
#include <string>

#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Timer.h"
#include "core/Utils.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "services/EventsManager.h"
#include "services/GameUtils.h"

namespace km {

KM_REGISTER_COMPONENT(TaxManager);

namespace {
constexpr double kSecondsPerHour = 3600;

void ShowObject(const Ref<GameObject>& ref, bool show) {
    if (GameObject* g = ref.Get(); g && g->activeSelf() != show) g->SetActive(show);
}
}  // namespace

DateTime TaxManager::LastTax() {
    const std::string text = SaveHandler::GetSavedString(kLastTaxKey, "");
    if (text.empty()) return {};
    int64_t ticks = 0;
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), ticks);
    // The whole text must be one number that fits: "12x" yields 12 but stops before the end and is
    // refused, as are negative and overflowing values.
    if (err != std::errc{} || end != text.data() + text.size() || ticks < 0) {
        Log::Warning("tax: 'LastTax' holds '" + text +
                     "', which is no tick count; a tax is due now");
        return {};
    }
    return {ticks};
}

void TaxManager::SetLastTax(DateTime when) {
    SaveHandler::SetString(kLastTaxKey, std::to_string(when.ticks), false);
}

double TaxManager::SecondsUntilDue() const {
    if (Due()) return 0;
    const double waited = Utils::DateTimeNowCached().SecondsSince(LastTax());
    // With a cooldown of 4 and one hour waited, 14400 - 3600 leaves 10800 seconds. The floor of 0
    // covers the moment when the cooldown is over but Update has not set the amount yet.
    return std::max(0.0, cooldown * kSecondsPerHour - waited);
}

void TaxManager::Visit(FieldVisitor& v) {
    v.Field("timer", timer);
    v.Field("whenCollectable", whenCollectable);
    v.Field("pulser", pulser);
    v.Field("amountDisplay", amountDisplay);
    v.Field("collectButton", collectButton);
    v.Field("adButton", adButton);
    v.Field("cooldown", cooldown);
    v.Field("flatGain", flatGain);
    v.Field("gainPercent", gainPercent);
}

void TaxManager::Awake() {
    instance_ = Ref<TaxManager>(this);
    Ref<TaxManager> self(this);
    if (Button* b = collectButton.Get())
        b->onClick.AddListener([self] {
            if (TaxManager* t = self.Get()) t->Collect();
        });
    if (Button* b = adButton.Get())
        b->onClick.AddListener([self] {
            if (TaxManager* t = self.Get()) t->TryAd();
        });
}

void TaxManager::Update() {
    const DateTime now = Utils::DateTimeNowCached();
    const double cooldownSeconds = cooldown * kSecondsPerHour;
    const DateTime last = LastTax();
    // With a cooldown of 2, a stamp three hours ahead gives -10800, below -7200, and is replaced;
    // one hour ahead is kept and simply lengthens the wait.
    if (now.SecondsSince(last) < -cooldownSeconds) {
        // The clock went back past a whole cooldown: waiting for the old stamp could take
        // years, so the wait restarts from now instead.
        Log::Info(
            "tax: the last collection lies ahead of the clock; the next tax is one cooldown away");
        SetLastTax(now);
    } else if (!Due() && now.SecondsSince(last) > cooldownSeconds) {
        GameManager* gm = GameManager::Instance();
        // Worked out only while nothing is due, so a waiting tax keeps its sum even if the base
        // gold grows. `gainPercent` is a plain factor: flat 10, base 200 and 0.5 give 110.
        amount = flatGain + (gm ? gm->BaseGoldAmount() : 0) * static_cast<double>(gainPercent);
    }
    Refresh();
}

void TaxManager::Refresh() {
    const bool due = Due();
    ShowObject(whenCollectable, due);
    ShowObject(pulser, due);
    if (due) {
        if (Timer* t = timer.Get()) t->Hide();
        if (Text* label = amountDisplay.Get()) {
            std::string text = "<sprite=0> " + Utils::FormatAmount(amount, 5, true);
            if (label->text() != text) label->SetText(text);
        }
    } else if (Timer* t = timer.Get()) {
        t->ShowTime(SecondsUntilDue());
    }
}

void TaxManager::Collect() {
    // A tap while a video runs is ignored, so the plain tax is not paid ahead of the video's
    // outcome.
    if (GameUtils::IsWatchingAd() || !Due()) return;
    EventsManager::IgnoreRewarded(kPlacement);
    TrueCollect(false);
}

void TaxManager::TryAd() {
    if (GameUtils::IsWatchingAd() || !Due()) return;
    // A video not watched to the end still pays the plain tax.
    GameUtils::DisplayAd(kPlacement, [self = Ref<TaxManager>(this)](bool watched) {
        if (TaxManager* t = self.Get()) t->TrueCollect(watched);
    });
}

void TaxManager::TrueCollect(bool multiply) {
    if (!Due()) return;  // paid already: a second outcome or tap finds nothing due
    SetLastTax(Utils::DateTimeNowCached());
    // Taken before `amount` is reset, or the payment would be reckoned from -1.
    const double paid = (multiply ? kVideoMultiplier : 1) * amount;
    amount = -1;
    if (GameManager* gm = GameManager::Instance()) gm->AddGold(paid, "tax", false);
    // Updates the display at once rather than on the next Update.
    Refresh();
}

}  // namespace km
