/*
 * Brings the social SDK up in steps: Start picks the service, a task polls until the consent
 * question is settled and allows it, and StartSdk then initialises the SDK or activates one
 * already running. Only a confirmed start sets isInited_, and events before that are dropped, not
 * queued.
 */
#include "services/SocialManager.h"

#include <utility>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Tasks.h"
#include "services/AnalyticsManager.h"
#include "services/GDPRManager.h"

namespace km {

KM_REGISTER_COMPONENT(SocialManager);

void SocialManager::Awake() {
    if (SocialManager* existing = Instance(); existing && existing != this) {
        gameObject()->scene().Destroy(gameObject());
        return;
    }
    gameObject()->SetPersistent(true);
    instance_ = Ref<SocialManager>(this);
}

void SocialManager::UseService(std::unique_ptr<ISocialService> service) {
    service_ = std::move(service);
}

void SocialManager::Start() {
    // A copy rejected in Awake must not start the SDK a second time.
    if (Instance() != this) return;
    if (!service_)
        service_ = CreateJournalAnalytics(AnalyticsManager::DataFolder().string()).social;
    Tasks::Start(StartWhenAnswered(), this);
}

Task SocialManager::StartWhenAnswered() {
    // As the analytics services: started only for a player who answered and allowed it.
    while (!(GDPRManager::AnsweredOrAbsent() && AnalyticsManager::AllowedByConsent()))
        co_await WaitRealSeconds{0.25f};
    StartSdk();
}

void SocialManager::StartSdk() {
    if (!service_) return;
    // No Init runs on this path, so no callback will come and the flag is set here.
    if (service_->IsInitialized()) {
        service_->ActivateApp();
        isInited_ = true;
        return;
    }
    Ref<SocialManager> self(this);
    service_->Init(
        [self] {
            if (SocialManager* s = self.Get()) s->OnInitComplete();
        },
        [](bool) {});
}

void SocialManager::OnInitComplete() {
    if (!service_ || !service_->IsInitialized()) {
        Log::Warning("social: the SDK failed to start; social events are not sent this run");
        return;
    }
    isInited_ = true;
    service_->ActivateApp();
}

void SocialManager::sendSocialEvent(std::string_view name) {
    // Consent is asked again for each event, so withdrawing it after the start stops them.
    if (!isInited_ || !service_ || !AnalyticsManager::AllowedByConsent()) return;
    service_->LogAppEvent(name);
}

}  // namespace km
