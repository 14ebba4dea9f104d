/*
 * Turns a level into a price and carries out its payment or refund. A price is the base amount
 * times a growth factor, passed through the multiplier chain; gold keeps its fraction, while
 * diamonds and videos are rounded to whole numbers. Labels, payments and refunds each work the
 * price out afresh from the level they are given, so a refund needs the level that was paid. Gold
 * and diamonds answer the callback before TryPay returns; a video payment answers when the video
 * ends and keeps its progress in the save store.
 */
#include "workshop/Cost.h"

#include <climits>
#include <cmath>
#include <utility>

#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "services/GameUtils.h"

namespace km {
namespace {

// Callers may pass no callback; calling an empty std::function would throw.
void Report(const PaymentCallback& callback, bool paid) {
    if (callback) callback(paid);
}

// An empty growth means a factor of 1, a price that is the same at every level.
double Factor(const GrowthFunction& growth, int32_t level) { return growth ? growth(level) : 1.0; }

double Apply(const MultiplierFunction& multiplier, double raw) { return multiplier ? multiplier(raw) : raw; }

// The whole-number price shared by the diamond and video costs.
int32_t WholePrice(const MultiplierFunction& multiplier, const GrowthFunction& growth, int32_t baseAmount,
                   int32_t level) {
    // Rounded once, after growth and multipliers: base 3 at factor 1 with a 1.5 multiplier gives
    // 4.5, hence 4.
    return RoundHalfToEven(Apply(multiplier, Factor(growth, level) * baseAmount));
}

}  // namespace

int32_t RoundHalfToEven(double value) {
    // NaN fails both range comparisons below, and casting it or an out-of-range double to int32_t
    // is undefined, so all three are settled before the cast.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    double whole = std::floor(value);
    double fraction = value - whole;
    // The fraction is measured from the floor, so negatives work too: -2.5 has floor -3 and
    // fraction 0.5, and fmod gives -1, which is why the test is for non-zero; the result is -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
    return static_cast<int32_t>(whole);
}

// ---- Cost ----

GrowthFunction Cost::NoGrowth() {
    return [](int32_t) { return 1.0; };
}

GrowthFunction Cost::LinearGrowth(double perLevel) {
    // With perLevel 1 and a base of 5, level 0 costs 5 and level 2 costs 15.
    return [perLevel](int32_t level) { return perLevel * level + 1; };
}

GrowthFunction Cost::ExponentialGrowth(double perLevel) {
    return [perLevel](int32_t level) { return std::pow(perLevel, level); };
}

GrowthFunction Cost::DefaultGrowth() {
    // Read once, here: a cost built before the game state exists keeps the fallback exponent.
    GameManager* gm = GameManager::Instance();
    return ExponentialGrowth(gm ? gm->costExponent : static_cast<double>(1.2f));
}

Cost& Cost::AddMultipler(MultiplierFunction fun) {
    // An empty function is dropped, since the wrapper below would call it on every price.
    if (!fun) return *this;
    // The old chain moves into the new closure and runs first: adding x * 2 and then x + 3 turns
    // 10 into 23. Each call nests another layer, so adding the same multiplier twice applies it
    // twice.
    multiplerFunction = [previous = std::move(multiplerFunction), fun = std::move(fun)](double x) {
        return fun(Apply(previous, x));
    };
    return *this;
}

// ---- SCCost ----

SCCost::SCCost(double baseAmount) : SCCost(baseAmount, DefaultGrowth()) {}
SCCost::SCCost(double baseAmount, GrowthFunction growth) : baseAmount(baseAmount), growth(std::move(growth)) {}

double SCCost::CostAtLevel(int32_t level) const { return Apply(multiplerFunction, baseAmount * Factor(growth, level)); }

std::string SCCost::DisplayString(int32_t level) const {
    // The formatter depends on the price alone, so a remembered label stays right for as long as
    // the price matches.
    return labels_.Get(CostAtLevel(level),
                       [](double price) { return "<sprite=0> " + Utils::FormatAmount(price, 3, true); });
}

bool SCCost::CanPay(int32_t level) const {
    GameManager* gm = GameManager::Instance();
    return gm && gm->Gold() > CostAtLevel(level);
}

void SCCost::TryPay(int32_t level, PaymentCallback callback) {
    GameManager* gm = GameManager::Instance();
    Report(callback, gm && gm->TrySpendGold(CostAtLevel(level), name));
}

void SCCost::Refund(int32_t level) {
    if (GameManager* gm = GameManager::Instance()) gm->AddGold(CostAtLevel(level), "refund_" + name, false);
}

// ---- RCCost ----

RCCost::RCCost(int32_t baseAmount, std::string desc) : RCCost(baseAmount, std::move(desc), LinearGrowth(1)) {}
RCCost::RCCost(int32_t baseAmount, std::string desc, GrowthFunction growth)
    : baseAmount(baseAmount), desc(std::move(desc)), growth(std::move(growth)) {}

int32_t RCCost::CostAtLevel(int32_t level) const { return WholePrice(multiplerFunction, growth, baseAmount, level); }

std::string RCCost::DisplayString(int32_t level) const {
    return labels_.Get(static_cast<double>(CostAtLevel(level)),
                       [](double price) { return "<sprite=1> " + Utils::FormatAmount(price, 5, true); });
}

bool RCCost::CanPay(int32_t) const { return true; }

void RCCost::TryPay(int32_t level, PaymentCallback callback) {
    GameManager* gm = GameManager::Instance();
    Report(callback, gm && gm->TrySpendDiamonds(CostAtLevel(level), desc));
}

void RCCost::Refund(int32_t level) {
    if (GameManager* gm = GameManager::Instance()) gm->AddDiamonds(CostAtLevel(level), "hc_cost_refund");
}

// ---- AdsCost ----

AdsCost::AdsCost(std::string savename, std::string adCategory, int32_t baseAmount)
    : AdsCost(std::move(savename), std::move(adCategory), baseAmount, LinearGrowth(1)) {}
AdsCost::AdsCost(std::string savename, std::string adCategory, int32_t baseAmount, GrowthFunction growth)
    : baseAmount(baseAmount), savename(std::move(savename)), adCategory(std::move(adCategory)),
      growth(std::move(growth)) {}

int32_t AdsCost::Current() const { return SaveHandler::GetSavedInt(savename, 0); }
void AdsCost::SetCurrent(int32_t value) { SaveHandler::SetInt(savename, value, false); }

int32_t AdsCost::CostAtLevel(int32_t level) const { return WholePrice(multiplerFunction, growth, baseAmount, level); }

std::string AdsCost::DisplayString(int32_t level) const {
    // Built on every call, because the saved count changes while the price stays the same.
    return "<sprite=2> " + Utils::FormatAmount(static_cast<double>(Current()), 5, true) + "/" +
           Utils::FormatAmount(static_cast<double>(CostAtLevel(level)), 5, true);
}

bool AdsCost::CanPay(int32_t) const { return true; }

void AdsCost::TryPay(int32_t level, PaymentCallback callback) {
    if (GameUtils::IsWatchingAd()) {
        Report(callback, false);
        return;
    }
    // The video may outlive this object (its owner can close meanwhile): the completion works
    // from copies, and the price is taken when the video ends, with the multipliers then.
    GameUtils::DisplayAd(adCategory, [savename = savename, multiplier = multiplerFunction, growth = growth,
                                      baseAmount = baseAmount, level, callback = std::move(callback)](bool watched) {
        // Read when the video ends, so it includes whatever was saved under this name while it
        // played.
        int32_t current = SaveHandler::GetSavedInt(savename, 0);
        // The increment also updates the local count, which the check below uses. At a price of 3,
        // the first two watched videos answer false and the third true.
        if (watched) SaveHandler::SetInt(savename, ++current, false);
        // At or past the price: a price lowered while videos were counted must still be
        // payable, not wait for a count it has already passed.
        if (current >= WholePrice(multiplier, growth, baseAmount, level)) {
            // Reset before the callback, which may read the count or start the next payment.
            // Videos beyond the price are not carried over.
            SaveHandler::SetInt(savename, 0, false);
            Report(callback, true);
        } else {
            Report(callback, false);
        }
    });
}

void AdsCost::Refund(int32_t) {}

}  // namespace km
