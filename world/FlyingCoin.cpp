/*
 * Moves a coin along a bowed path to a top-bar icon, then destroys it and pulses the counter. Init
 * draws the random duration and bow and creates the progress animation; Update reads that progress
 * each frame and places the coin through PositionAt. The static helpers find the icons, their
 * pulsers and the matching flight points, and give nothing when there is no read-out.
 */
#include "world/FlyingCoin.h"

#include <cmath>
#include <numbers>

#include "core/GameManager.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/ui/Canvas.h"
#include "world/LevelBarCoin.h"

namespace km {

KM_REGISTER_COMPONENT(FlyingCoin);

void FlyingCoin::Visit(FieldVisitor& v) {
    v.Field("bowUnits", bowUnits);
}

void FlyingCoin::Init(Vector3 dest, LevelBarCoin* target, float over) {
    origin = gameObject()->transform().position();
    const float f = Random::Range(0.5f, 1.5f);
    time = f * over;
    traverse = std::make_unique<AnimateFloat>(0.0f, time, false);
    traverse->Set(1.0, true, true);
    // Drawn in this order, so a seeded run bows every coin the same way.
    const float a = Random::Range(1.0f, 2.0f);
    // The upper bound is excluded, so k is 0 or 1 and 1 - 2 * k is 1 or -1, the side of the bow.
    // With a = 1.5 and k = 1 the sideways scale is -3.
    const int k = Random::Range(0, 2);
    const float b = Random::Range(1.0f, 1.3f);
    sineScale = Vector3{a * static_cast<float>(1 - 2 * k), b, 0} * 2.0f;
    destination = dest;
    pulser = Ref<LevelBarCoin>(target);
}

Vector3 FlyingCoin::PositionAt(float t) const {
    const float pi = std::numbers::pi_v<float>;
    const Vector3 offset{sineScale.x * (std::cos(pi * t) - 0.5f) * 0.5f,
                         sineScale.y * std::sin(pi * t), 0};
    // At t = 0.5 the destination weighs only 0.25 and the upward bow is at its full height; at t =
    // 1 it weighs 1, so the coin lands exactly on it whatever the bow.
    const float w = t * t;
    return (1 - w) * (origin + offset * bowUnits) + w * destination;
}

void FlyingCoin::Update() {
    // Without Init there is no animation and the coin stays where it is.
    if (!traverse) return;
    const float t = traverse->Current();
    gameObject()->transform().SetPosition(PositionAt(t));
    // The second test keeps a coin already being destroyed from pulsing its counter again.
    if (t < 1 || gameObject()->IsDestroying()) return;
    gameObject()->scene().Destroy(gameObject());
    if (LevelBarCoin* p = pulser.Get()) p->OnCoinArrive();
}

// ---- targets ----

namespace {
const GameManager::LevelInfoDisplayer* FirstReadout() {
    GameManager* gm = GameManager::Instance();
    if (!gm || gm->levelInfoDisplayers.empty()) return nullptr;
    return &gm->levelInfoDisplayers.front();
}
std::optional<Vector3> PositionOf(GameObject* g) {
    if (!g) return std::nullopt;
    return g->transform().position();
}
}  // namespace

GameObject* FlyingCoin::CoinIcon() {
    const auto* r = FirstReadout();
    return r ? r->coin.Get() : nullptr;
}
GameObject* FlyingCoin::DiamondIcon() {
    const auto* r = FirstReadout();
    return r ? r->diamond.Get() : nullptr;
}

// Coins fly as children of the icon's own canvas (CoinSpam parents them there), so the
// icon's position serves both the battle's flights and the windows'.
std::optional<Vector3> FlyingCoin::DefaultTarget() {
    return PositionOf(CoinIcon());
}
std::optional<Vector3> FlyingCoin::OverlayTarget() {
    return PositionOf(CoinIcon());
}
std::optional<Vector3> FlyingCoin::DiamondTarget() {
    return PositionOf(DiamondIcon());
}

std::optional<Vector3> FlyingCoin::FlightPointFromScreen(Vector2 screen) {
    // The outermost canvas above the icon: the screen layer it is laid out in.
    GameObject* root = nullptr;
    Canvas* canvas = nullptr;
    for (GameObject* g = CoinIcon(); g; g = g->parent())
        if (Canvas* c = g->GetComponent<Canvas>()) {
            root = g;
            canvas = c;
        }
    if (!canvas) return std::nullopt;
    const Affine2 m = canvas->CanvasToScreen(nullptr);
    const float det = m.a * m.d - m.b * m.c;
    // Written as a negated comparison so that a NaN determinant is refused too, not only a flat
    // canvas that cannot be inverted.
    if (!(std::abs(det) > 1e-12f)) return std::nullopt;
    const float x = screen.x - m.tx, y = screen.y - m.ty;
    // Inverts the canvas transform by hand. With a = d = 2, b = c = 0 and an offset of (100, 50),
    // the screen point (300, 200) becomes (100, 75), to which the root's position is then added.
    const Vector2 local{(m.d * x - m.c * y) / det, (-m.b * x + m.a * y) / det};
    const Vector3 rootAt = root->transform().position();
    return Vector3{rootAt.x + local.x, rootAt.y + local.y, rootAt.z};
}

LevelBarCoin* FlyingCoin::DefaultPulser() {
    GameObject* g = CoinIcon();
    return g ? g->GetComponent<LevelBarCoin>() : nullptr;
}
LevelBarCoin* FlyingCoin::DiamondPulser() {
    GameObject* g = DiamondIcon();
    return g ? g->GetComponent<LevelBarCoin>() : nullptr;
}

}  // namespace km
