#include "services/RateUsTrigger.h"

#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "services/RateUsScreen.h"

namespace km {

KM_REGISTER_COMPONENT(RateUsTrigger);

void RateUsTrigger::Update() {
    GameManager* game = GameManager::Instance();
    if (!game) {
        lastLevel_.reset();
        return;
    }
    const int32_t level = game->Level();
    if (!lastLevel_ || level < *lastLevel_) {
        // First sight of this game state, or another save: nothing was levelled here.
        lastLevel_ = level;
        return;
    }
    for (int32_t reached = *lastLevel_ + 1; reached <= level; ++reached) {
        if (reached < 2 || !RemoteConfig::rateUsEnabled.Value()) continue;
        if (RateUsScreen* screen = RateUsScreen::Instance()) screen->TryOpen();
    }
    lastLevel_ = level;
}

}  // namespace km
