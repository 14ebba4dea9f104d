/*
 * Keeps the latest reachability answer in a flag, so a caller gets its reply without waiting for a
 * check. Start installs a listener on the service and begins a periodic loop; the loop and failed
 * requests only ask for a check, and the listener alone writes the flag.
 */
#include "services/InternetConnectionChecker.h"

#include <utility>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "services/InfoScreen.h"

namespace km {

KM_REGISTER_COMPONENT(InternetConnectionChecker);

void InternetConnectionChecker::Awake() {
    if (InternetConnectionChecker* existing = Instance(); existing && existing != this) {
        gameObject()->scene().Destroy(gameObject());
        return;
    }
    gameObject()->SetPersistent(true);
    instance_ = Ref<InternetConnectionChecker>(this);
}

void InternetConnectionChecker::UseReachability(std::unique_ptr<IReachability> reachability) {
    reachability_ = std::move(reachability);
}

void InternetConnectionChecker::Start() {
    // Destroy is deferred, so a rejected second copy can still get here; it must not start a loop
    // of its own.
    if (Instance() != this) return;
    if (!reachability_) reachability_ = CreateDefaultReachability();
    Ref<InternetConnectionChecker> self(this);
    reachability_->SetListener([self](bool connected) {
        InternetConnectionChecker* checker = self.Get();
        if (!checker) return;
        if (checker->internetReady != connected)
            Log::Info(connected ? "internet: reachable" : "internet: not reachable");
        checker->internetReady = connected;
    });
    Tasks::Start(PeriodicChecks(), this, TaskSegment::LowFrequency);
}

void InternetConnectionChecker::OnDestroy() {
    if (reachability_) reachability_->SetListener(nullptr);
}

Task InternetConnectionChecker::PeriodicChecks() {
    for (;;) {
        forceSingleCheck();
        co_await WaitRealSeconds{kCheckInterval};
    }
}

void InternetConnectionChecker::forceSingleCheck() {
    if (reachability_) reachability_->CheckNow();
}

bool InternetConnectionChecker::checkInternetConnection(bool showMsg) {
    if (internetReady) return true;
    // This call returns false whatever the new check finds; a later call sees the result.
    forceSingleCheck();
    if (showMsg)
        if (InfoScreen* info = InfoScreen::Instance()) info->showNoInternetInfo();
    return false;
}

}  // namespace km
