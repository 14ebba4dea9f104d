#pragma once
// A stand-in for the ad manager in tests: registers with GameUtils like the real one, says a
// video is available when told so, and holds each shown video until the test ends it. Video
// requests also need a connection checker: without one in the scene it brings its own, which
// has found the internet already.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "platform/Reachability.h"
#include "services/GameUtils.h"
#include "services/InternetConnectionChecker.h"

namespace km::test {

class StandInAdManager : public Component, public GameUtils::IAdManager {
public:
    bool available = true;
    std::vector<std::string> shown;  // placements, in order

    void Awake() override {
        GameUtils::SetAdManager(this);
        if (!InternetConnectionChecker::Instance()) {
            auto* checker = gameObject()->AddComponent<InternetConnectionChecker>();
            checker->UseReachability(std::make_unique<ScriptedReachability>());
            checker->internetReady = true;
        }
    }

    bool isRewardedVideoAvailable(bool) override { return available; }
    void ShowRewardedVideo(std::string_view placement, std::function<void(bool)> onFinish) override {
        shown.emplace_back(placement);
        running_.push_back(std::move(onFinish));
    }

    size_t Running() const { return running_.size(); }
    // Ends the oldest running video: watched to the end (rewarded) or not.
    void Finish(bool rewarded) {
        if (auto done = TakeOldest()) done(rewarded);
    }
    // Hands over the oldest running video's completion, as a provider that keeps it somewhere
    // of its own (a grace-period timer) would still hold it after this manager is gone.
    std::function<void(bool)> TakeOldest() {
        if (running_.empty()) return nullptr;
        auto done = std::move(running_.front());
        running_.pop_front();
        return done;
    }

private:
    std::deque<std::function<void(bool)>> running_;
};

}  // namespace km::test
