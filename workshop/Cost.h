#pragma once
// Prices. A Cost knows what it asks at a level, shows itself as a short rich-text label with
// its currency icon, says whether the player can afford it, takes the payment (the video
// price asynchronously) and can give it back. The three kinds: gold (SCCost), diamonds
// (RCCost) and watched rewarded videos (AdsCost).
//
// Costs keep no mutable state of their own besides what they keep in the store, so two costs
// built with the same save name share their progress. (The gold and diamond costs remember the
// labels of their last prices; that changes nothing they show.)

#include <cstdint>
#include <functional>
#include <string>

#include "workshop/NumberTexts.h"

namespace km {

// Maps a level to a price factor.
using GrowthFunction = std::function<double(int32_t level)>;
// Adjusts a raw price (remote multipliers and the like).
using MultiplierFunction = std::function<double(double)>;
// Reports whether a payment was taken.
using PaymentCallback = std::function<void(bool)>;

// Rounds to the nearest integer with halves going to the even neighbour (2.5 -> 2,
// 3.5 -> 4), whatever the floating-point environment; saturates outside the int32 range
// (NaN gives 0).
int32_t RoundHalfToEven(double value);

class Cost {
public:
    virtual ~Cost() = default;

    // ---- growth functions ----
    static GrowthFunction NoGrowth();
    static GrowthFunction LinearGrowth(double perLevel);       // perLevel * L + 1
    static GrowthFunction ExponentialGrowth(double perLevel);  // perLevel ^ L
    // Exponential growth by the game state's costExponent as it is now (1.2 in single
    // precision without a game state); later changes of the exponent leave it alone.
    static GrowthFunction DefaultGrowth();

    MultiplierFunction multiplerFunction = [](double x) { return x; };

    virtual std::string DisplayString(int32_t level) const = 0;
    virtual bool CanPay(int32_t level) const = 0;
    virtual void TryPay(PaymentCallback callback) { TryPay(0, std::move(callback)); }
    virtual void TryPay(int32_t level, PaymentCallback callback) = 0;
    virtual void Refund(int32_t level) = 0;

    // Multipliers added later apply after earlier ones.
    Cost& AddMultipler(MultiplierFunction fun);

protected:
    Cost() = default;
    Cost(const Cost&) = default;
};

// Gold.
class SCCost : public Cost {
public:
    explicit SCCost(double baseAmount);
    SCCost(double baseAmount, GrowthFunction growth);

    std::string name = "SCCost";
    double baseAmount = 0;
    GrowthFunction growth;

    // Not rounded.
    double CostAtLevel(int32_t level) const;

    std::string DisplayString(int32_t level) const override;
    // Strictly more gold than the price: a player holding exactly the price is shown it as
    // unaffordable, yet TryPay takes it.
    bool CanPay(int32_t level) const override;
    using Cost::TryPay;
    void TryPay(int32_t level, PaymentCallback callback) override;
    // Gives back exactly the price: no booster, and not counted as earned.
    void Refund(int32_t level) override;

    SCCost& AddMultipler(MultiplierFunction fun) {
        Cost::AddMultipler(std::move(fun));
        return *this;
    }

private:
    // Two: an upgrade row shows this level's price and may ask the next one's.
    mutable NumberTexts<2> labels_;
};

// Diamonds.
class RCCost : public Cost {
public:
    RCCost(int32_t baseAmount, std::string desc);
    RCCost(int32_t baseAmount, std::string desc, GrowthFunction growth);

    int32_t baseAmount = 0;
    std::string desc;  // item name reported with the spending
    GrowthFunction growth;

    int32_t CostAtLevel(int32_t level) const;

    std::string DisplayString(int32_t level) const override;
    // Diamond prices are always offered; the spending itself refuses.
    bool CanPay(int32_t level) const override;
    using Cost::TryPay;
    void TryPay(int32_t level, PaymentCallback callback) override;
    void Refund(int32_t level) override;

    RCCost& AddMultipler(MultiplierFunction fun) {
        Cost::AddMultipler(std::move(fun));
        return *this;
    }

private:
    mutable NumberTexts<2> labels_;
};

// Watched rewarded videos. The videos watched towards the price are kept in the store under
// savename; the counter returns to 0 when the price is paid.
class AdsCost : public Cost {
public:
    AdsCost(std::string savename, std::string adCategory, int32_t baseAmount);
    AdsCost(std::string savename, std::string adCategory, int32_t baseAmount, GrowthFunction growth);

    int32_t baseAmount = 0;
    std::string savename;
    std::string adCategory;  // the rewarded-video placement
    GrowthFunction growth;

    int32_t Current() const;
    void SetCurrent(int32_t value);

    int32_t CostAtLevel(int32_t level) const;

    std::string DisplayString(int32_t level) const override;
    bool CanPay(int32_t level) const override;
    using Cost::TryPay;
    // One video per call. Refused at once (false) while another video runs; a refused video
    // request calls nothing. Each completed video answers false until the last one of the
    // price, which answers true.
    void TryPay(int32_t level, PaymentCallback callback) override;
    void Refund(int32_t level) override;

    AdsCost& AddMultipler(MultiplierFunction fun) {
        Cost::AddMultipler(std::move(fun));
        return *this;
    }
};

}  // namespace km
