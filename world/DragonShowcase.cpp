/*
 * Sets two independent timers at the start: one spawns the dragon of each window found in the
 * scene, the other taps the dragon of the windows whose object name matches. Both look the windows
 * up when they fire, not at the start.
 */
#include "world/DragonShowcase.h"

#include <vector>

#include "core/GameManager.h"
#include "core/Utils.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "world/WindowWithDragon.h"

namespace km {

KM_REGISTER_COMPONENT(DragonShowcase);

void DragonShowcase::Visit(FieldVisitor& v) {
    v.Field("flyAt", flyAt);
    v.Field("tap", tap);
    v.Field("tapAt", tapAt);
}

void DragonShowcase::Start() {
    Scene* scene = &gameObject()->scene();
    Utils::SetTimeout(
        [scene] {
            std::vector<WindowWithDragon*> windows;
            scene->FindComponents(windows);
            for (WindowWithDragon* w : windows) w->SpawnDragon();
            if (GameManager* gm = GameManager::Instance()) gm->LastDragonSpawn = 0;
        },
        flyAt, false, false);
    if (tap.empty()) return;
    // The delay counts from the start, not from the flight: with the defaults the tap follows 2.5
    // seconds after the dragons set off.
    Utils::SetTimeout(
        [scene, name = tap] {
            std::vector<WindowWithDragon*> windows;
            scene->FindComponents(windows);
            for (WindowWithDragon* w : windows)
                if (w->gameObject()->name() == name) w->DragonTap();
        },
        tapAt, false, false);
}

}  // namespace km
