/*
 * Answers the battle's questions about the game from GameManager, BoosterManager and RemoteConfig.
 * The managers are looked up afresh on each call and never kept, so one may appear or vanish
 * between calls; while it is absent a fixed default is returned or the credit is dropped. The only
 * state held here is the fallback pop-up queue, built on first use and dropped by ResetState.
 */
#include "battle/GameStateLink.h"

#include <memory>

#include "abilities/BoosterManager.h"
#include "core/GameManager.h"
#include "core/RemoteConfig.h"

namespace km::GameStateLink {

namespace {
// Going through float gives about 1.10000002 rather than the double 1.1, a gap that widens as it
// is raised to higher powers.
constexpr double kDefaultPowerExponent = static_cast<double>(1.1f);

// Pop-ups of a battle without a game state still run one at a time.
std::unique_ptr<EventQueue>& FallbackQueueSlot() {
    // Handing out the slot rather than the queue lets ResetState empty it, after which
    // FallbackQueue builds a new one.
    static std::unique_ptr<EventQueue> queue;
    return queue;
}
EventQueue& FallbackQueue() {
    auto& queue = FallbackQueueSlot();
    if (!queue) queue = std::make_unique<EventQueue>();
    return *queue;
}
}  // namespace

double PowerExponent() {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->powerExponent : kDefaultPowerExponent;
}

float DamageMultiplier() { return RemoteConfig::dmgMultipler; }

float Timescale() {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->timescale : 1.0f;
}

float CurentDamageBonus() {
    BoosterManager* bm = BoosterManager::Instance();
    return bm ? bm->CurentDamageBonus() : 1.0f;
}

void AddXP(float amount) {
    if (GameManager* gm = GameManager::Instance()) gm->AddXP(amount);
}

double AddGold(double amount) {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->AddGold(amount, "kill", true) : 0.0;
}

int SolidersEverSpawned() {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->SolidersEverSpawned() : 0;
}

void AddSoliderSpawned() {
    if (GameManager* gm = GameManager::Instance()) gm->SetSolidersEverSpawned(gm->SolidersEverSpawned() + 1);
}

int PlayerLevel() {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->Level() : 1;
}

int HpLevelOverhead() {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->hpLevelOverhead : 10;
}

int MinDamageLevelOverhead() {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->minDamageLevelOverhead : 0;
}

int MaxDamageOverhead() {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->maxDamageOverhead : 10;
}

int PowerPerLevel() { return GameManager::PowerPerLevel; }

EventQueue::EventPtr EnqueuePopup(EventQueue::Action action) {
    GameManager* gm = GameManager::Instance();
    // The queue is chosen at the time of the call, so events queued before a GameManager exists
    // stay in the fallback queue.
    return (gm ? gm->mainPopupQueue : FallbackQueue()).Enqueue(std::move(action));
}

// An event still held by its owner outlives the queue; ending it then only marks it finished.
void ResetState() { FallbackQueueSlot().reset(); }

}  // namespace km::GameStateLink
