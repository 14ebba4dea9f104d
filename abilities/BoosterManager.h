#pragma once
// Timed boosters. Each kind carries a potency: damage and gold boosters multiply hero damage
// and gold income while active, the speed booster speeds up workshop work, the arrow booster
// rains arrows. BoosterManager owns the running ones, in activation order; other systems ask
// it for the combined effect of a kind.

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
    std::string name;  // identifies the booster in its save key and analytics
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
