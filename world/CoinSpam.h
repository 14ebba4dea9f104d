#pragma once
// A burst of flying coins or diamonds from one point to a top-bar counter: enemy kills,
// level-up, wave-win and offline rewards, dragons. The look of one coin is content
// ("rewards/flying_coin", "rewards/flying_diamond"); the burst only decides how many fly and
// from where.

#include "engine/Math.h"

namespace km {

class GameObject;
class LevelBarCoin;

namespace CoinSpam {

inline constexpr const char* kCoinTemplate = "rewards/flying_coin";
inline constexpr const char* kDiamondTemplate = "rewards/flying_diamond";
// More than this many at once would only cover the screen (and a damaged reward could ask
// for millions); the payout is unaffected.
inline constexpr int kMaxInBurst = 200;

// Launches a whole number of coins from minAmount up to but not including maxAmount (exactly
// minAmount when they are equal), each flying `over` seconds (0.5 to 1.5 times that) and
// pulsing `pulser` on arrival. The coins are drawn in the pulser's screen layer (its outermost
// canvas), or under `parent` when given; origin and target are world positions there (see
// FlyingCoin::FlightPointFromScreen for a burst that starts in the battle world).
// Nothing while the application shuts down, without a scene, or with a missing template
// (logged once per burst). Returns how many were launched.
int Burst(Vector3 origin, Vector3 target, LevelBarCoin* pulser, int minAmount, int maxAmount,
          float over, bool useDiamonds, GameObject* parent = nullptr);

}  // namespace CoinSpam
}  // namespace km
