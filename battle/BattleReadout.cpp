/*
 * Rebuilds the status text on each update and hands it to the text renderer on the same object, if
 * there is one. The first line shows gold, experience and level, or a notice when there is no game
 * manager.
 */
#include "battle/BattleReadout.h"

#include <cmath>
#include <string>

#include "battle/EnemyArmy.h"
#include "core/GameManager.h"
#include "core/Utils.h"
#include "engine/text/TextRenderer.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(BattleReadout);

std::string BattleReadout::Text() {
    GameManager* gm = GameManager::Instance();
    std::string text = gm ? "<sprite=0> " + Utils::FormatAmount(gm->Gold(), 5, true) + "   XP " +
                                std::to_string(std::lround(gm->XP())) + "/1000   Level " +
                                std::to_string(gm->Level())
                          : std::string("no game state");
    // The wave line needs a location, its enemy army and a current wave; if one is absent, the
    // text ends after the first line.
    if (SpawnedLocation* loc = SpawnedLocation::Current())
        if (EnemyArmy* e = loc->enemyArmy.Get())
            if (Wave* w = e->CurrentWave())
                text += "\nWave " + std::to_string(e->WaveNumber()) + "/" + std::to_string(e->waves.size()) +
                        "   <sprite=3> " + std::to_string(w->EntityCountLeft());
    return text;
}

void BattleReadout::Update() {
    if (auto* t = GetComponent<TextRenderer>()) t->SetText(Text());
}

}  // namespace km
