/*
 * Creates coins from a content template and starts each on its own flight. Burst settles the
 * parent first, because the scene is taken from it, then the count, and then launches the coins
 * one by one; from there each FlyingCoin moves itself.
 */
#include "world/CoinSpam.h"

#include <algorithm>
#include <string>

#include "core/Utils.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/ui/Canvas.h"
#include "world/FlyingCoin.h"
#include "world/LevelBarCoin.h"

namespace km::CoinSpam {

namespace {
// The screen layer the pulser is drawn in (its outermost canvas), so the coins are drawn
// there too, over the windows they leave; the topmost ancestor without a canvas.
GameObject* FlightLayer(GameObject* g) {
    GameObject* layer = nullptr;
    // The walk goes on to the root, so each canvas found higher up replaces the one before.
    for (GameObject* a = g; a; a = a->parent()) {
        if (a->GetComponent<Canvas>()) layer = a;
        if (!a->parent() && !layer) layer = a;
    }
    return layer;
}
}  // namespace

int Burst(Vector3 origin, Vector3 target, LevelBarCoin* pulser, int minAmount, int maxAmount,
          float over, bool useDiamonds, GameObject* parent) {
    if (Utils::IsShuttingDown()) return 0;
    if (!parent && pulser) parent = FlightLayer(pulser->gameObject());
    Scene* scene = parent ? &parent->scene() : Scene::Active();
    if (!scene) return 0;
    // With 20 and 25 this draws 20 to 24; 300 and 300 give 200, and a negative result becomes 0.
    const int count = std::clamp(
        minAmount >= maxAmount ? minAmount : Random::Range(minAmount, maxAmount), 0, kMaxInBurst);
    const char* id = useDiamonds ? kDiamondTemplate : kCoinTemplate;
    int launched = 0;
    for (int i = 0; i < count; ++i) {
        GameObject* g = ContentLibrary::Get().Instantiate(*scene, id, origin, {}, parent);
        if (!g) {
            Log::Warning(std::string("coin burst: no template '") + id + "', nothing flies");
            break;
        }
        FlyingCoin* coin = g->GetComponent<FlyingCoin>();
        if (!coin) coin = g->AddComponent<FlyingCoin>();
        // Must come before Init, which takes the flight's origin from the current position.
        g->transform().SetPosition(origin);
        coin->Init(target, pulser, over);
        ++launched;
    }
    return launched;
}

}  // namespace km::CoinSpam
