#pragma once
// Boosters and their potencies. BoosterManager holds the running ones, in activation order,
// and gives the combined effect of a kind: damage boosters multiply hero damage, gold boosters
// earned gold. Buying, timing and saving boosters are not built, and the speed and arrow kinds
// have no effect of their own so far.

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"

namespace km {

class Booster {
public:
    virtual ~Booster() = default;
    std::string name;  // the booster's name in the game ("gold_ad", "dmg_diamond")
    float potency = 1;

protected:
    Booster(std::string name, float potency) : name(std::move(name)), potency(potency) {}
};

class DamageBooster : public Booster {
public:
    DamageBooster(std::string name, float potency) : Booster(std::move(name), potency) {}
};
class SpeedBooster : public Booster {
public:
    SpeedBooster(std::string name, float potency) : Booster(std::move(name), potency) {}
};
class GoldBooster : public Booster {
public:
    GoldBooster(std::string name, float potency) : Booster(std::move(name), potency) {}
};
class ArrowBooster : public Booster {
public:
    ArrowBooster(std::string name, float potency) : Booster(std::move(name), potency) {}
};

class BoosterManager : public Component {
public:
    KM_COMPONENT(BoosterManager)

    static BoosterManager* Instance() { return instance_.Get(); }

    std::vector<std::shared_ptr<Booster>> activeBoosters;

    // Product of the potencies of the active boosters of class Kind; 1 when there are none.
    // With exactKind a class derived from Kind is another kind; without, it counts as Kind.
    template <class Kind>
    float PotencyProduct(bool exactKind) const {
        float product = 1;
        for (const auto& b : activeBoosters) {
            if (!b) continue;
            const Booster& booster = *b;
            const bool counts =
                exactKind ? typeid(booster) == typeid(Kind) : dynamic_cast<const Kind*>(&booster) != nullptr;
            if (counts) product *= booster.potency;
        }
        return product;
    }
    // The damage multiplier heroes get: boosters whose class is exactly DamageBooster.
    float CurentDamageBonus() const { return PotencyProduct<DamageBooster>(true); }
    // The multiplier of earned gold: every gold booster, whatever class derives from it (the
    // 48-hour one may well be its own).
    float GoldIncomeBonus() const { return PotencyProduct<GoldBooster>(false); }

    void Awake() override;

private:
    static inline Ref<BoosterManager> instance_;
};

}  // namespace km
