#pragma once
// The three outside services the game reports what the player does to, and the fourth that
// is only started, as AnalyticsManager and SocialManager see them:
//   - product analytics: events with typed, ordered parameters and user properties, made ready
//     by an asynchronous dependency check;
//   - install attribution: events with a map of texts, started with a developer key;
//   - the social-network SDK: named application events, started with a completion callback;
//   - game analytics: initialised at start, sent nothing.
//
// On this platform all of them append to one event journal in the save folder
// (platform/EventJournal.h); CreateJournalAnalytics makes the set. The scripted twins in
// platform/ScriptedAnalytics.h record every call for tests.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace km {

// A parameter's value: text, integer or floating-point, sent as that type.
using AnalyticsValue = std::variant<std::string, int64_t, double>;

struct AnalyticsParameter {
    std::string name;
    AnalyticsValue value;
    bool operator==(const AnalyticsParameter&) const = default;
};
// In the order they are sent.
using AnalyticsParameters = std::vector<AnalyticsParameter>;

enum class DependencyStatus { Available, Unavailable };

class IAnalyticsService {
public:
    // May be called on another thread: it must do no more than record the status.
    using DependencyCallback = std::function<void(DependencyStatus)>;

    virtual ~IAnalyticsService() = default;

    // Checks (and where it can, fixes) what the service needs; reports once, on any thread,
    // and never after the service has been destroyed.
    virtual void CheckAndFixDependenciesAsync(DependencyCallback done) = 0;
    // Takes the default app instance, after a check that reported Available.
    virtual void TakeDefaultInstance() = 0;
    virtual void LogEvent(std::string_view name, const AnalyticsParameters& parameters) = 0;
    virtual void SetUserProperty(std::string_view name, std::string_view value) = 0;

    // The service's standard names for the virtual-currency events and their parameters.
    virtual std::string_view EventEarnVirtualCurrency() const { return "earn_virtual_currency"; }
    virtual std::string_view EventSpendVirtualCurrency() const { return "spend_virtual_currency"; }
    virtual std::string_view ParameterVirtualCurrencyName() const {
        return "virtual_currency_name";
    }
    virtual std::string_view ParameterValue() const { return "value"; }
    virtual std::string_view ParameterItemName() const { return "item_name"; }
};

class IAttributionService {
public:
    using TextMap = std::map<std::string, std::string, std::less<>>;

    virtual ~IAttributionService() = default;
    virtual void SetDeveloperKey(std::string_view key) = 0;
    // `callbackObject` names the scene object that receives the service's callbacks.
    virtual void Init(std::string_view key, std::string_view callbackObject) = 0;
    virtual void TrackEvent(std::string_view name, const TextMap& values) = 0;
};

class ISocialService {
public:
    virtual ~ISocialService() = default;
    virtual bool IsInitialized() const = 0;
    // `done` runs once on the main thread when initialisation ends, successful or not (ask
    // IsInitialized); `hidden` whenever the SDK hides the game behind its own screen.
    virtual void Init(std::function<void()> done, std::function<void(bool shown)> hidden) = 0;
    virtual void ActivateApp() = 0;
    virtual void LogAppEvent(std::string_view name) = 0;
};

class IGameAnalyticsService {
public:
    virtual ~IGameAnalyticsService() = default;
    virtual void Initialize() = 0;
};

// One of each, as a platform supplies them.
struct AnalyticsServices {
    std::unique_ptr<IAnalyticsService> analytics;
    std::unique_ptr<IAttributionService> attribution;
    std::unique_ptr<ISocialService> social;
    std::unique_ptr<IGameAnalyticsService> gameAnalytics;
};

// The services of this platform: each appends its calls to the journal "analytics.jsonl" in
// `folder` (see EventJournal.h). The dependency check reports Available when the folder is
// (or can be made) a writable folder; it creates no file, so a player who never allows
// analytics never gets a journal.
AnalyticsServices CreateJournalAnalytics(const std::string& folder);

// The build setting KETTLEMARK_ATTRIBUTION_DEV_KEY (platform/CMakeLists.txt holds the key the
// game has always used as its default). Not a secret (it identifies the app to the attribution
// service), but it is never written to the journal all the same.
std::string_view BuiltInAttributionDevKey();

}  // namespace km
