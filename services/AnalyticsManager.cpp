/*
 * Starts the analytics and attribution services once consent permits, then forwards events and
 * user properties to them. Awake claims the single instance; Start picks the services, launches
 * the dependency check and starts two tasks, one that polls for consent and then starts the
 * services, one that resends properties marked stale. A send passes the ready flags, the consent
 * gate and the once-only marker, in that order, before it reaches a service. The flags are shared
 * by the tasks, the sends and the check's callback, while consent and markers are read from the
 * save.
 */
#include "services/AnalyticsManager.h"

#include <string>
#include <utility>

#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "engine/Application.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "services/AdManager.h"
#include "services/GDPRManager.h"

namespace km {

KM_REGISTER_COMPONENT(AnalyticsManager);

namespace {
// How often a start waiting for the consent answer looks again; real time.
constexpr float kConsentPollSeconds = 0.25f;
}  // namespace

void AnalyticsManager::Visit(FieldVisitor& v) {
    v.Field("attributionCallbackObject", attributionCallbackObject);
}

void AnalyticsManager::Awake() {
    // A duplicate returns before it becomes persistent or replaces instance_, so the first copy
    // stays registered. Start compares with Instance() again, so a duplicate that gets that far
    // starts nothing.
    if (AnalyticsManager* existing = Instance(); existing && existing != this) {
        gameObject()->scene().Destroy(gameObject());
        return;
    }
    gameObject()->SetPersistent(true);
    instance_ = Ref<AnalyticsManager>(this);
}

// Replaces the whole set. Start gives its callback a raw pointer to the analytics service, so a
// swap after that could leave the callback with a service this manager no longer holds.
void AnalyticsManager::UseServices(AnalyticsServices services) {
    services_ = std::move(services);
}

std::filesystem::path AnalyticsManager::DataFolder() {
    std::filesystem::path folder = Application::persistentDataPath();
    if (folder.empty()) folder = Application::DefaultPersistentDataPath();
    return folder;
}

std::filesystem::path AnalyticsManager::JournalPath() const {
    return DataFolder() / kJournalFileName;
}

void AnalyticsManager::Start() {
    if (Instance() != this) return;
    // The journal is the fallback only when all three are null. A set with just one service is
    // kept as given, and the null ones are skipped wherever they would be used.
    if (!services_.analytics && !services_.attribution && !services_.gameAnalytics)
        services_ = CreateJournalAnalytics(DataFolder().string());
    // The dependency check sends and writes nothing, so it does not wait for consent: the
    // remote configuration waits on its answer, not on the player.
    if (services_.analytics) {
        IAnalyticsService* analytics = services_.analytics.get();
        // The answer may come on the service's own thread: it takes the default instance and
        // sets one flag, nothing more.
        analytics->CheckAndFixDependenciesAsync([this, analytics](DependencyStatus status) {
            if (status == DependencyStatus::Available) {
                // The instance is taken before the flag goes up: sends test the flag, so once they
                // read true the instance is already there.
                analytics->TakeDefaultInstance();
                analyticsInitialized_ = true;
            } else {
                analyticsInitializedError_ = true;
            }
        });
        if (analyticsInitializedError_)
            Log::Warning(
                "analytics: the service is not available; analytics stays off for this run");
    } else {
        // With no analytics service no answer will ever come, so the error flag stands in for one.
        analyticsInitializedError_ = true;
    }
    Tasks::Start(StartWhenAnswered(), this);
    Tasks::Start(PropertiesLoop(), this);
}

Task AnalyticsManager::StartWhenAnswered() {
    // Starting a service tells it about the player, so on a first launch it waits until the
    // player has answered the consent screen, and for one who declined, until they allow it.
    while (!(GDPRManager::AnsweredOrAbsent() && AllowedByConsent()))
        co_await WaitRealSeconds{kConsentPollSeconds};
    StartServices();
}

void AnalyticsManager::StartServices() {
    servicesStarted_ = true;
    if (services_.gameAnalytics) services_.gameAnalytics->Initialize();
    if (services_.attribution) {
        const std::string_view key = BuiltInAttributionDevKey();
        // The key is set before Init, and the flag goes up last because sendAttributionEvent takes
        // it to mean that Init has been called.
        services_.attribution->SetDeveloperKey(key);
        services_.attribution->Init(key, attributionCallbackObject);
        attributionInitialized_ = true;
    }
    Log::Info(std::string("analytics: services started; analytics ") +
              (analyticsInitialized_ ? "available" : "not available") + ", journal " +
              JournalPath().string());
}

Task AnalyticsManager::PropertiesLoop() {
    for (;;) {
        // The wait comes first, so several changes within one period end in a single send.
        co_await WaitRealSeconds{kPropertiesPeriod};
        // Left raised while nothing may be sent, so the properties go once it may.
        if (analyticsInitialized_ && servicesStarted_ && AllowedByConsent() &&
            forceUpdateProperties) {
            // Lowered before the send, so a change marked while the properties go out is kept for
            // the next round.
            forceUpdateProperties = false;
            UpdateProperties();
        }
    }
}

// An unanswered save gives false with a manager, since the choice reads as off by default, but
// true without one. An answered save with analytics off gives false either way.
bool AnalyticsManager::AllowedByConsent() {
    if (GDPRManager::Instance()) return GDPRManager::AllowAnalytics();
    // A scene without the consent manager (a sandbox) still keeps a "no" the player gave.
    return !GDPRManager::InitialSet() || GDPRManager::AllowAnalytics();
}

// Must be the last gate: it writes the marker, so an event dropped after it could not be sent
// later. The first once-only "tutorial_complete" saves 1 under "analytics_tutorial_complete" and
// passes; the next one reads 1 and is refused. Attribution has its own prefix, so the same name
// can go once to each service.
bool AnalyticsManager::PassOnce(std::string_view prefix, std::string_view name, bool once) {
    if (!once) return true;
    const std::string key = std::string(prefix) + std::string(name);
    if (SaveHandler::GetSavedInt(key, 0) == 1) return false;
    SaveHandler::SetInt(key, 1, false);
    return true;
}

AnalyticsParameters AnalyticsManager::Stamps() {
    GameManager* gm = GameManager::Instance();
    if (!gm) return {};
    return {{"time_elapsed", static_cast<double>(gm->TimeSpentPlaying())},
            {"session", static_cast<int64_t>(gm->Session())}};
}

void AnalyticsManager::sendAnalyticsEventNoParam(std::string_view name, bool once) {
    sendAnalyticsEventParamsList(name, once, true, {});
}

void AnalyticsManager::sendAnalyticsEventIntParam(std::string_view name, std::string_view paramName,
                                                  int64_t value, bool once) {
    sendAnalyticsEventParamsList(name, once, true, {{std::string(paramName), value}});
}

void AnalyticsManager::sendAnalyticsEventParamsList(std::string_view name, bool once,
                                                    bool addStamps,
                                                    AnalyticsParameters parameters) {
    if (!analyticsInitialized_ || !servicesStarted_ || !services_.analytics) return;
    // A missing game state drops the event even when no stamps are wanted, and it does so before
    // PassOnce can use up the marker.
    if (!AllowedByConsent() || !GameManager::Instance()) return;
    if (!PassOnce(kAnalyticsOncePrefix, name, once)) return;
    if (addStamps)
        for (AnalyticsParameter& stamp : Stamps()) parameters.push_back(std::move(stamp));
    services_.analytics->LogEvent(name, parameters);
}

void AnalyticsManager::sendAttributionEventNoParam(std::string_view name, bool once) {
    sendAttributionEvent(name, {}, once);
}

void AnalyticsManager::sendAttributionEvent(std::string_view name,
                                            const IAttributionService::TextMap& values, bool once) {
    // Unlike analytics events, these need neither the dependency check's answer nor a game state.
    // The flag is raised only in StartServices, so it also covers the wait for consent.
    if (!attributionInitialized_ || !services_.attribution || !AllowedByConsent()) return;
    if (!PassOnce(kAttributionOncePrefix, name, once)) return;
    services_.attribution->TrackEvent(name, values);
}

void AnalyticsManager::UpdateProperties() {
    if (!analyticsInitialized_ || !servicesStarted_ || !services_.analytics) return;
    if (!AllowedByConsent()) return;
    IAnalyticsService& a = *services_.analytics;
    // The two sources are independent: without a game state the ad count can still go, and the
    // reverse.
    if (GameManager* gm = GameManager::Instance()) {
        a.SetUserProperty("user_level", std::to_string(gm->Level()));
        a.SetUserProperty("play_count", std::to_string(gm->Session()));
        a.SetUserProperty("hc_count", std::to_string(gm->Diamonds()));
    }
    if (AdManager* ads = AdManager::Instance())
        a.SetUserProperty("ads_watched", std::to_string(ads->RewardedWatched()));
}

namespace {
IAnalyticsService& DefaultNames() {
    // Only its standard names are read: the defaults of the interface.
    struct Names final : IAnalyticsService {
        void CheckAndFixDependenciesAsync(DependencyCallback) override {}
        void TakeDefaultInstance() override {}
        void LogEvent(std::string_view, const AnalyticsParameters&) override {}
        void SetUserProperty(std::string_view, std::string_view) override {}
    };
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static Names names;
    return names;
}
}  // namespace

// Writes one accessor per name. The service is asked on each call, so a service that overrides a
// name wins over the interface's default.
#define KM_ANALYTICS_NAME(Op)                                                         \
    std::string_view AnalyticsManager::Op() const {                                   \
        return services_.analytics ? services_.analytics->Op() : DefaultNames().Op(); \
    }
KM_ANALYTICS_NAME(EventEarnVirtualCurrency)
KM_ANALYTICS_NAME(EventSpendVirtualCurrency)
KM_ANALYTICS_NAME(ParameterVirtualCurrencyName)
KM_ANALYTICS_NAME(ParameterValue)
KM_ANALYTICS_NAME(ParameterItemName)
#undef KM_ANALYTICS_NAME

}  // namespace km
