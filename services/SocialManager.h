#pragma once
// Owns the social-network SDK: starts it (or, when it is already up, activates the app) and
// logs its named application events, which carry no parameters. Events go only once the SDK
// reported a successful start, and only under the analytics consent (see AnalyticsManager).
// One instance per run, across scene loads; a second copy destroys itself.

#include <memory>
#include <string_view>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"
#include "engine/Tasks.h"
#include "platform/IAnalyticsService.h"

namespace km {

class SocialManager : public Component {
public:
    KM_COMPONENT(SocialManager)

    static SocialManager* Instance() { return instance_.Get(); }

    // Before Start: the SDK to use instead of this platform's journal.
    void UseService(std::unique_ptr<ISocialService> service);

    bool isInited() const { return isInited_; }

    void sendSocialEvent(std::string_view name);

    void Awake() override;
    void Start() override;

private:
    Task StartWhenAnswered();
    void StartSdk();
    void OnInitComplete();

    static inline Ref<SocialManager> instance_;
    std::unique_ptr<ISocialService> service_;
    bool isInited_ = false;
};

}  // namespace km
