#include "services/GameUtils.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "services/EventsManager.h"
#include "services/InternetConnectionChecker.h"

namespace km {
namespace {
struct AdState {
    Ref<Component> owner;
    GameUtils::IAdManager* manager = nullptr;
    // The running video: which manager shows it and its number. The flag belongs to that
    // manager's video, so it cannot outlive the manager, and an outcome that arrives for
    // any other video finds a different number and is dropped.
    bool watching = false;
    Ref<Component> shownBy;
    uint64_t video = 0;
    struct AdTimeSubscriber {
        int id;
        std::function<void(float)> f;
    };
    std::vector<AdTimeSubscriber> adTimeActions;
    int nextAdTimeId = 0;
};
AdState& State() {
    static AdState state;
    return state;
}

// The running-video flag, put right first when the manager showing the video is gone: its
// outcome can never arrive, and the flag would otherwise block every reward button for the
// rest of the run.
bool Watching() {
    AdState& s = State();
    if (s.watching && !s.shownBy.Get()) {
        s.watching = false;
        Log::Warning("rewarded video " + std::to_string(s.video) +
                     ": its ad manager was destroyed before the outcome; no reward, and new videos "
                     "may be asked for");
    }
    return s.watching;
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

bool GameUtils::IsWatchingAd() {
    return Watching();
}

void GameUtils::DisplayAd(std::string_view placement, std::function<void(bool)> callback) {
    IAdManager* ads = AdManager();
    if (!ads) {
        Log::Info("rewarded video '" + std::string(placement) + "' refused: no ad manager");
        return;
    }
    if (!InternetConnectionChecker::Instance()) {
        Log::Info("rewarded video '" + std::string(placement) + "' refused: no connection checker");
        return;
    }
    if (Watching()) return;  // a second tap while a video runs is ignored silently
    if (!InternetConnectionChecker::Instance()->checkInternetConnection(true)) return;
    if (!ads->isRewardedVideoAvailable(true)) return;
    AdState& s = State();
    s.watching = true;
    s.shownBy = s.owner;
    const uint64_t video = ++s.video;
    const DateTime start = Clock::Now();
    ads->ShowRewardedVideo(placement,
                           [video, start, callback = std::move(callback),
                            name = std::string(placement)](bool rewarded) {
                               if (!Watching() || State().video != video) {
                                   Log::Info("rewarded video " + std::to_string(video) +
                                             ": outcome after its end dropped");
                                   return;
                               }
                               EventsManager::WatchRewarded(name, rewarded);
                               State().watching = false;
                               InformAboutAdTime(start);
                               if (callback) callback(rewarded);
                           });
}

int GameUtils::SubscribeToAdTime(std::function<void(float)> subscriber) {
    if (!subscriber) return 0;
    AdState& s = State();
    s.adTimeActions.push_back({++s.nextAdTimeId, std::move(subscriber)});
    return s.nextAdTimeId;
}

void GameUtils::UnsubscribeAdTime(int id) {
    std::erase_if(State().adTimeActions,
                  [id](const AdState::AdTimeSubscriber& a) { return a.id == id; });
}

size_t GameUtils::AdTimeSubscriberCount() {
    return State().adTimeActions.size();
}

void GameUtils::InformAboutAdTime(DateTime adStart) {
    const double seconds = Clock::Now().SecondsSince(adStart);
    if (!(seconds > 0)) return;
    // A subscriber may unsubscribe (or subscribe another) while it is told; the list as it
    // stood is told, skipping any removed meanwhile.
    const auto told = State().adTimeActions;
    for (const auto& a : told) {
        const auto& now = State().adTimeActions;
        const bool still =
            std::any_of(now.begin(), now.end(),
                        [&](const AdState::AdTimeSubscriber& x) { return x.id == a.id; });
        if (still) a.f(static_cast<float>(seconds));
    }
}

void GameUtils::ResetState() {
    // The numbering goes on, so an outcome still held from before the reset cannot pass for
    // a video of the fresh run.
    const uint64_t video = State().video;
    const int nextAdTimeId = State().nextAdTimeId;
    State() = AdState{};
    State().video = video;
    State().nextAdTimeId = nextAdTimeId;
}

}  // namespace km
