/*
 * Start connects the map button to OpenMap and lends the dimming panel to GameManager, while
 * Update polls the map and switches the button's object when its state differs.
 */
#include "world/TopBarLink.h"

#include "core/GameManager.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/ui/Button.h"
#include "presentation/AnimateUI.h"
#include "world/MapManager.h"

namespace km {

KM_REGISTER_COMPONENT(TopBarLink);

void TopBarLink::Visit(FieldVisitor& v) {
    v.Field("mapButton", mapButton);
    v.Field("blackBackground", blackBackground);
}

void TopBarLink::OpenMap() {
    MapManager* map = MapManager::Instance();
    // CanPlay refuses the end marker: with four locations, index 3 fails 3 < 3 and the click does
    // nothing.
    if (!map || map->IsInMap() || !map->CanPlay()) return;
    // The map must be shown first, because OfferMap does nothing while it is hidden.
    map->ReturnToMap();
    map->OfferMap();
}

void TopBarLink::Start() {
    if (Button* b = mapButton.Get()) b->onClick.AddListener([] { OpenMap(); });
    if (GameManager* gm = GameManager::Instance()) {
        if (!gm->blackBackground.Get()) gm->blackBackground = blackBackground;
    } else {
        Log::Warning("top bar: no game state to hand the dimming panel to");
    }
}

void TopBarLink::Update() {
    Button* b = mapButton.Get();
    if (!b) return;
    MapManager* map = MapManager::Instance();
    const bool shown = !(map && map->IsInMap());
    if (b->gameObject()->activeSelf() != shown) b->gameObject()->SetActive(shown);
}

}  // namespace km
