#pragma once
// The battle's window on the game state, the remote tuning and the boosters. Each call says
// what holds when that side is absent (a sandbox or a test without a game state): the tuning
// defaults apply, rewards are not credited, nothing is queued.

#include "core/EventQueue.h"

namespace km {

namespace GameStateLink {

// Growth base of damage and health per stat level (1.1 as a single-precision value).
double PowerExponent();
// The remote damage multiplier of every entity ("DMG_Multipler", 1 by default).
float DamageMultiplier();
// The speed booster's multiplier of the whole battle (1 without boosters).
float Timescale();
// Product of the potencies of the running damage boosters (1 without boosters).
float CurentDamageBonus();

void AddXP(float amount);
// Returns the gold actually credited (with the gold boosters), 0 without a game state.
double AddGold(double amount);

int SolidersEverSpawned();
void AddSoliderSpawned();  // +1, quick save
int PlayerLevel();

// Enemy strength tuning of the game state.
int HpLevelOverhead();
int MinDamageLevelOverhead();
int MaxDamageOverhead();
int PowerPerLevel();

// The main pop-up queue: `action` runs when the queue reaches the event (at once when idle)
// and the event ends when its owner calls End(). Without a game state the battle's own queue
// keeps the same one-at-a-time order.
EventQueue::EventPtr EnqueuePopup(EventQueue::Action action);

// Empties the battle's own pop-up queue: a fresh run in the same process (tests, tools) must
// not wait behind an event of the last one.
void ResetState();

}  // namespace GameStateLink
}  // namespace km
