#pragma once
// Unlock rules for lockable content. An unlock method says whether something is unlocked,
// whether the player can unlock it now, performs the unlock and shows its condition. Kinds:
// a saved flag (SavedUnlock), a flag bought with a cost (CostUnlock), a flag earned with
// rewarded videos (AdsUnlock), a player-level threshold (LevelUnlock) and any of several
// (MultipleUnlock). Progress lives in the store only, so two methods with the same name share
// it; once unlocked, nothing here locks again.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workshop/Cost.h"

namespace km {

using UnlockCallback = std::function<void(bool)>;

class UnlockMethod {
public:
    virtual ~UnlockMethod() = default;

    virtual bool IsUnlocked() const { return false; }
    virtual bool CanUnlock() const { return false; }
    // Unlock() and callback(true) when CanUnlock, else callback(false).
    virtual void TryUnlock(UnlockCallback callback);
    virtual void Unlock() = 0;
    virtual std::string DisplayString() const = 0;
};

// Unlocked while the integer stored under Name is 1.
class SavedUnlock : public UnlockMethod {
public:
    explicit SavedUnlock(std::string name) : Name(std::move(name)) {}

    std::string Name;

    bool IsUnlocked() const override;
    bool CanUnlock() const override { return true; }
    void Unlock() override;
};

class CostUnlock : public SavedUnlock {
public:
    CostUnlock(std::string name, std::shared_ptr<Cost> cost);

    std::shared_ptr<Cost> cost;

    bool CanUnlock() const override;
    // Pays the level-0 price and unlocks when it was taken; nobody hears the outcome.
    void Unlock() override;
    // Pays the level-0 price, unlocks when it was taken and passes the outcome on.
    void TryUnlock(UnlockCallback callback) override;
    std::string DisplayString() const override;
};

// Unlocks after `multiplerFunction(ads)` watched videos; the count is kept under Name + "_ads"
// and only grows.
class AdsUnlock : public SavedUnlock {
public:
    AdsUnlock(std::string name, std::string adPlacement, int32_t ads);

    int32_t ads = 0;
    std::string adPlacement;
    std::function<int32_t(int32_t)> multiplerFunction = [](int32_t x) { return x; };

    int32_t Watched() const;
    void SetWatched(int32_t value);
    int32_t Required() const;

    // Requests one video; refused at once (false) while another runs, and a refused request
    // calls nothing. true once the count reaches what is required.
    void TryUnlock(UnlockCallback callback) override;
    std::string DisplayString() const override;
    // Requirements added later apply after earlier ones.
    AdsUnlock& AddMultipler(std::function<int32_t(int32_t)> fun);
};

// Follows the player level; it cannot be unlocked by hand.
class LevelUnlock : public UnlockMethod {
public:
    explicit LevelUnlock(int32_t level) : minLevel(level) {}

    int32_t minLevel = 0;

    bool IsUnlocked() const override;
    void Unlock() override {}
    std::string DisplayString() const override;
};

// Unlocked when any member is; unlocking goes to the first member, in order, that can.
class MultipleUnlock : public UnlockMethod {
public:
    // Null entries are dropped.
    explicit MultipleUnlock(std::vector<std::shared_ptr<UnlockMethod>> methods);

    std::vector<std::shared_ptr<UnlockMethod>> methods;

    bool IsUnlocked() const override;
    bool CanUnlock() const override;
    void TryUnlock(UnlockCallback callback) override;
    void Unlock() override;
    std::string DisplayString() const override;  // the members' texts joined with " OR "

    // The first member of class T (or derived from it), or null.
    template <class T>
    std::shared_ptr<T> GetUnlockBy() const {
        for (const auto& m : methods)
            if (auto t = std::dynamic_pointer_cast<T>(m)) return t;
        return nullptr;
    }

private:
    UnlockMethod* FirstThatCanUnlock() const;
};

}  // namespace km
