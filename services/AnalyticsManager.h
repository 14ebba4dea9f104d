#pragma once
// Owns the analytics and attribution services: their start-up, the consent gate every send
// passes, the memory of events sent only once per save file, and the player's user
// properties, resent at most every 3 seconds when something marked them stale. The game
// does not call it for its events: EventsManager decides which service hears what.
//
// The consent gate: while a GDPRManager exists and the player has not allowed analytics,
// nothing is sent and no once-only marker is written. Events are never queued: what is
// dropped (before the services are ready, or without consent) is gone.
//
// Start-up waits for the consent answer: on a first launch the services are started only
// once the player has answered the consent screen. The dependency check (which sends and
// writes nothing) runs at once, so the remote configuration does not wait on the player.
//
// One instance per run: it lives across scene loads and a second copy destroys itself. It
// uses this platform's journal services (platform/IAnalyticsService.h) unless a test hands
// it others before it starts.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"
#include "engine/Tasks.h"
#include "platform/IAnalyticsService.h"

namespace km {

class AnalyticsManager : public Component {
public:
    KM_COMPONENT(AnalyticsManager)

    static constexpr std::string_view kJournalFileName = "analytics.jsonl";
    static constexpr float kPropertiesPeriod = 3.0f;  // seconds of real time
    // Saved int 1 once an event marked "once" has been sent, followed by the event name.
    static constexpr std::string_view kAnalyticsOncePrefix = "analytics_";
    static constexpr std::string_view kAttributionOncePrefix = "attribution_";

    static AnalyticsManager* Instance() { return instance_.Get(); }

    // Raised by whatever changes a user property (level, launches, diamonds, videos watched);
    // cleared when the properties are sent.
    static inline bool forceUpdateProperties = false;

    // ---- set in content ----
    // The scene object that receives the attribution service's callbacks.
    std::string attributionCallbackObject = "AnalyticsManager";

    // Before Start: the services to use instead of this platform's journal.
    void UseServices(AnalyticsServices services);

    bool isAnalyticsInitialized() const { return analyticsInitialized_; }
    bool isAnalyticsInitializedError() const { return analyticsInitializedError_; }
    bool isAttributionInitialized() const { return attributionInitialized_; }
    // Whether the services have been started (after the consent answer on a first launch).
    bool servicesStarted() const { return servicesStarted_; }

    // Whether the consent gate lets events through now: the player allowed analytics, or
    // there is no GDPRManager and the player has never answered (a sandbox scene). An answer
    // once given holds in every scene.
    static bool AllowedByConsent();

    // Analytics event with the two stamps ("time_elapsed", "session") as its only parameters.
    void sendAnalyticsEventNoParam(std::string_view name, bool once);
    // Analytics event with the integer parameter first, then the stamps.
    void sendAnalyticsEventIntParam(std::string_view name, std::string_view paramName,
                                    int64_t value, bool once);
    // Analytics event with exactly `parameters`, followed by the stamps when `addStamps`.
    void sendAnalyticsEventParamsList(std::string_view name, bool once, bool addStamps,
                                      AnalyticsParameters parameters);
    void sendAttributionEventNoParam(std::string_view name, bool once);
    void sendAttributionEvent(std::string_view name, const IAttributionService::TextMap& values,
                              bool once);

    // Sends "user_level", "play_count", "hc_count" (when the game state exists) and
    // "ads_watched" (when the ad manager exists); nothing before the service is available
    // or without consent.
    void UpdateProperties();

    // The analytics service's standard names (earning and spending virtual currency);
    // defaults when no service is there.
    std::string_view EventEarnVirtualCurrency() const;
    std::string_view EventSpendVirtualCurrency() const;
    std::string_view ParameterVirtualCurrencyName() const;
    std::string_view ParameterValue() const;
    std::string_view ParameterItemName() const;

    std::filesystem::path JournalPath() const;
    static std::filesystem::path DataFolder();

    void Awake() override;
    void Start() override;
    void Visit(FieldVisitor& v) override;

private:
    Task StartWhenAnswered();
    void StartServices();
    Task PropertiesLoop();
    // The "once" rule: false when the marker says it was sent; otherwise writes the marker.
    static bool PassOnce(std::string_view prefix, std::string_view name, bool once);
    static AnalyticsParameters Stamps();

    static inline Ref<AnalyticsManager> instance_;
    AnalyticsServices services_;
    bool servicesStarted_ = false;
    bool attributionInitialized_ = false;
    // Atomic: the dependency check may complete on a service's own thread and set them; the
    // main thread only reads them.
    std::atomic<bool> analyticsInitialized_{false};
    std::atomic<bool> analyticsInitializedError_{false};
};

}  // namespace km
