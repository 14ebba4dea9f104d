#pragma once
// A coin or diamond on its way to a top-bar counter: it bows sideways and up, then homes in
// (the weight of the destination grows with the square of the progress), over 0.5 to 1.5
// times the given length of real time, and pulses its counter when it lands.
//
// The targets are the first top-bar read-out's coin and diamond icons. Flights from a window
// and from the battle both fly in the icon's own canvas; without a top bar there is no
// target and no flight (the reward itself is paid all the same).

#include <memory>
#include <optional>

#include "core/AnimateFloat.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace km {

class LevelBarCoin;

class FlyingCoin : public Component {
public:
    KM_COMPONENT(FlyingCoin)

    Vector3 origin{};
    Vector3 destination{};
    float time = 0;  // seconds of this flight
    Ref<LevelBarCoin> pulser;
    std::unique_ptr<AnimateFloat> traverse;
    Vector3 sineScale{};
    // Units of one bow step in the space the coin flies in (set in content): 1 in the battle
    // world, where a bow of 2 to 4 units reads well; canvas pixels need a larger step.
    float bowUnits = 1;

    // Starts the flight from where the object stands now.
    void Init(Vector3 destination, LevelBarCoin* pulser, float over);
    // Where the flight stands at progress t (0 to 1).
    Vector3 PositionAt(float t) const;

    // The first top-bar read-out's icons, or none without a game state or top bar.
    static GameObject* CoinIcon();
    static GameObject* DiamondIcon();
    static std::optional<Vector3> DefaultTarget();
    static std::optional<Vector3> OverlayTarget();
    static std::optional<Vector3> DiamondTarget();
    // The place of a screen point (pixels) in the space coins fly in, the coin icon's canvas:
    // a burst that starts in the battle world takes its point to the screen through the
    // battle camera first. None without a top bar.
    static std::optional<Vector3> FlightPointFromScreen(Vector2 screen);
    static LevelBarCoin* DefaultPulser();
    static LevelBarCoin* DiamondPulser();

    void Visit(FieldVisitor& v) override;
    void Update() override;
};

}  // namespace km
