#include "services/GameUtils.h"

#include <string>
#include <utility>

#include "engine/Log.h"

namespace km {
namespace {
struct AdState {
    Ref<Component> owner;
    GameUtils::IAdManager* manager = nullptr;
    bool watching = false;
};
AdState& State() {
    static AdState state;
    return state;
}
}  // namespace

void GameUtils::Register(Component* owner, IAdManager* manager) {
    State().owner = Ref<Component>(owner);
    State().manager = manager;
}

GameUtils::IAdManager* GameUtils::AdManager() {
    AdState& s = State();
    return s.owner.Get() ? s.manager : nullptr;
}

bool GameUtils::IsWatchingAd() { return State().watching; }

void GameUtils::DisplayAd(std::string_view placement, std::function<void(bool)> callback) {
    IAdManager* ads = AdManager();
    if (!ads) {
        Log::Info("rewarded video '" + std::string(placement) + "' refused: no ad manager");
        return;
    }
    if (State().watching) return;  // a second tap while a video runs is ignored silently
    if (!ads->isRewardedVideoAvailable(true)) return;
    State().watching = true;
    ads->ShowRewardedVideo(placement, [callback = std::move(callback)](bool rewarded) {
        State().watching = false;
        if (callback) callback(rewarded);
    });
}

void GameUtils::ResetState() { State() = AdState{}; }

}  // namespace km
