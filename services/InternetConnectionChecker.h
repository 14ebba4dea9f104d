#pragma once
// Whether the internet was reachable at the last check, refreshed every 10 seconds for the
// whole run and at once when a request found it down. Rewarded videos ask it first. One per
// run: it lives across scene loads and a second copy destroys itself.

#include <memory>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"
#include "engine/Tasks.h"
#include "platform/Reachability.h"

namespace km {

class InternetConnectionChecker : public Component {
public:
    KM_COMPONENT(InternetConnectionChecker)

    static constexpr float kCheckInterval = 10.0f;  // seconds of real time

    static InternetConnectionChecker* Instance() { return instance_.Get(); }

    bool internetReady = false;  // the last check found a connection

    // Before Start: the reachability service to use instead of the built-in one.
    void UseReachability(std::unique_ptr<IReachability> reachability);

    // True when the last check found a connection. Otherwise starts a new check at once,
    // tells the player when showMsg is set and the information screen exists, and is false.
    bool checkInternetConnection(bool showMsg);
    void forceSingleCheck();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Task PeriodicChecks();
    static inline Ref<InternetConnectionChecker> instance_;
    std::unique_ptr<IReachability> reachability_;
};

}  // namespace km
