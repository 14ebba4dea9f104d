/*
 * Turns unlock requests into integers in the save store and reports each result through an
 * optional callback. The base TryUnlock checks, unlocks and reports in one go, while the cost and
 * video kinds hand the work to a payment or an ad and set the flag from its callback. Those
 * callbacks carry copies of the name and of the caller's callback instead of a pointer to the
 * object. The composite kind stores nothing itself and forwards to its members in list order.
 */
#include "workshop/UnlockMethod.h"

#include <algorithm>
#include <utility>

#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "engine/Log.h"
#include "services/GameUtils.h"

namespace km {
namespace {
void Report(const UnlockCallback& callback, bool unlocked) {
    // Calling an empty std::function throws, and CostUnlock::Unlock passes nullptr, so the test is
    // needed.
    if (callback) callback(unlocked);
}
void StoreUnlocked(const std::string& name) { SaveHandler::SetInt(name, 1, false); }
}  // namespace

void UnlockMethod::TryUnlock(UnlockCallback callback) {
    if (!CanUnlock()) {
        Report(callback, false);
        return;
    }
    Unlock();
    Report(callback, true);
}

// ---- SavedUnlock ----

bool SavedUnlock::IsUnlocked() const { return SaveHandler::GetSavedInt(Name, 0) == 1; }
void SavedUnlock::Unlock() { StoreUnlocked(Name); }

// ---- CostUnlock ----

CostUnlock::CostUnlock(std::string name, std::shared_ptr<Cost> cost) : SavedUnlock(std::move(name)), cost(std::move(cost)) {}

bool CostUnlock::CanUnlock() const { return cost && cost->CanPay(0); }

// Goes straight to the override below. The base TryUnlock calls Unlock, so falling back to it from
// here would recurse without end.
void CostUnlock::Unlock() { TryUnlock(nullptr); }

void CostUnlock::TryUnlock(UnlockCallback callback) {
    if (!cost) {
        Report(callback, false);
        return;
    }
    cost->TryPay([name = Name, callback = std::move(callback)](bool paid) {
        // The flag is stored before the report, so a listener can already act on the new state.
        if (paid) StoreUnlocked(name);
        Report(callback, paid);
    });
}

std::string CostUnlock::DisplayString() const { return cost ? cost->DisplayString(0) : std::string(); }

// ---- AdsUnlock ----

AdsUnlock::AdsUnlock(std::string name, std::string adPlacement, int32_t ads)
    : SavedUnlock(std::move(name)), ads(ads), adPlacement(std::move(adPlacement)) {}

int32_t AdsUnlock::Watched() const { return SaveHandler::GetSavedInt(Name + "_ads", 0); }
void AdsUnlock::SetWatched(int32_t value) { SaveHandler::SetInt(Name + "_ads", value, true); }
int32_t AdsUnlock::Required() const { return multiplerFunction ? multiplerFunction(ads) : ads; }

void AdsUnlock::TryUnlock(UnlockCallback callback) {
    if (GameUtils::IsWatchingAd()) {
        Report(callback, false);
        return;
    }
    // Works from copies: the owner may be gone when the video ends.
    GameUtils::DisplayAd(adPlacement, [name = Name, required = multiplerFunction, ads = ads,
                                       callback = std::move(callback)](bool watched) {
        std::string key = name + "_ads";
        int32_t count = SaveHandler::GetSavedInt(key, 0);
        if (watched) SaveHandler::SetInt(key, ++count, true);
        // The count is compared even after an unwatched video. With 3 required and 2 stored, a
        // watched video makes 3 and unlocks, while an unwatched one leaves 2 and reports false.
        if (count >= (required ? required(ads) : ads)) {
            StoreUnlocked(name);
            Report(callback, true);
        } else {
            Report(callback, false);
        }
    });
}

std::string AdsUnlock::DisplayString() const {
    return "<sprite=2>" + std::to_string(Watched()) + "/" + std::to_string(Required());
}

AdsUnlock& AdsUnlock::AddMultipler(std::function<int32_t(int32_t)> fun) {
    if (!fun) return *this;
    // The old function moves into the new one and runs first: with ads = 5, adding x * 2 and then
    // x + 1 gives 10, then 11.
    multiplerFunction = [previous = std::move(multiplerFunction), fun = std::move(fun)](int32_t x) {
        return fun(previous ? previous(x) : x);
    };
    return *this;
}

// ---- LevelUnlock ----

bool LevelUnlock::IsUnlocked() const {
    GameManager* gm = GameManager::Instance();
    return gm && gm->Level() >= minLevel;
}

std::string LevelUnlock::DisplayString() const { return "LEVEL " + std::to_string(minLevel); }

// ---- MultipleUnlock ----

MultipleUnlock::MultipleUnlock(std::vector<std::shared_ptr<UnlockMethod>> list) : methods(std::move(list)) {
    // The methods below dereference members unchecked, so no null may be put into the public list
    // later either.
    std::erase(methods, nullptr);
}

bool MultipleUnlock::IsUnlocked() const {
    return std::any_of(methods.begin(), methods.end(), [](const auto& m) { return m->IsUnlocked(); });
}

bool MultipleUnlock::CanUnlock() const { return FirstThatCanUnlock() != nullptr; }

// Order matters: SavedUnlock and AdsUnlock always answer true to CanUnlock, so a member listed
// after one of them is never chosen.
UnlockMethod* MultipleUnlock::FirstThatCanUnlock() const {
    for (const auto& m : methods)
        if (m->CanUnlock()) return m.get();
    return nullptr;
}

void MultipleUnlock::TryUnlock(UnlockCallback callback) {
    if (UnlockMethod* member = FirstThatCanUnlock()) member->TryUnlock(std::move(callback));
    else Report(callback, false);
}

void MultipleUnlock::Unlock() {
    if (UnlockMethod* member = FirstThatCanUnlock()) member->Unlock();
    else Log::Warning("MultipleUnlock.Unlock: no member can unlock; nothing done");
}

std::string MultipleUnlock::DisplayString() const {
    std::string text;
    for (size_t i = 0; i < methods.size(); ++i) {
        if (i > 0) text += " OR ";
        text += methods[i]->DisplayString();
    }
    return text;
}

}  // namespace km
