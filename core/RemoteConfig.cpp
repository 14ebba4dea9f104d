/*
 * Holds the table of tunable values and runs the fetch that overwrites them. Awake declares the
 * values again and creates the service, then Start launches a coroutine that waits for analytics
 * and makes up to three attempts. The service's callback and the coroutine meet only through
 * fetchedCompleted, which the callback sets and the coroutine polls. Values waiting for a fetch
 * sit in four static lists, one per type, and a successful fetch drains them through a converter
 * that checks each range. The order matters: activate, read, mark as loaded, then let the
 * coroutine go on.
 */
#include "core/RemoteConfig.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "platform/IRemoteConfigService.h"
#include "platform/MainThreadQueue.h"
#include "services/AnalyticsManager.h"

namespace km {

KM_REGISTER_COMPONENT(RemoteConfig);

// These two must stay above the table: statics of one file are built from top to bottom, and the
// address values below copy these strings as their defaults.
const std::string RemoteConfig::kPrivacyPolicyUrl = std::string(kWebsite) + "/privacy";
const std::string RemoteConfig::kSupportUrl = std::string(kWebsite) + "/support";

// The key table: key, default and whether it is fixed per player. Keys are letter for letter
// what the operators set on the service (and, for fixed values, the save keys).
RemoteConfigBool RemoteConfig::rateUsEnabled{RemoteConfigBool::Undeclared{}, "Is_Rate_Us_Enabled", true, false};
RemoteConfigFloat RemoteConfig::dmgMultipler{RemoteConfigFloat::Undeclared{}, "DMG_Multipler", 1, true};
RemoteConfigInt RemoteConfig::booster24Price{RemoteConfigInt::Undeclared{}, "Booster_Earn_24h_Price", 2000, true};
// Example of a fixed value: it starts at 50, and a player whose first fetch brought 60 stays at 60
// when the operators later set 70.
RemoteConfigInt RemoteConfig::boosterEarnPrice{RemoteConfigInt::Undeclared{}, "Booster_Earn_Price", 50, true};
RemoteConfigInt RemoteConfig::boosterDMGPrice{RemoteConfigInt::Undeclared{}, "Booster_DMG_Price", 50, true};
RemoteConfigInt RemoteConfig::boosterSpeedPrice{RemoteConfigInt::Undeclared{}, "Booster_Speed_Price", 50, true};
RemoteConfigInt RemoteConfig::boostersTime{RemoteConfigInt::Undeclared{}, "Boosters_Time", 300, false};
// The key says Arrows where the member says DMG. The lookup uses the key alone, so changing it to
// match the member would lose the operators' setting.
RemoteConfigFloat RemoteConfig::freeBoosterDMGAd{RemoteConfigFloat::Undeclared{}, "Free_Booster_Arrows_Ad", 240, false};
RemoteConfigFloat RemoteConfig::freeBoosterDMGFree{RemoteConfigFloat::Undeclared{}, "Free_Booster_Arrows_Free", 30,
                                                   false};
RemoteConfigFloat RemoteConfig::dragonFrequencyNormal{RemoteConfigFloat::Undeclared{}, "Dragon_Frequency", 120, false};
RemoteConfigFloat RemoteConfig::dragonFrequencyDiamond{RemoteConfigFloat::Undeclared{}, "Diamond_Dragon_Frequency",
                                                       600, false};
RemoteConfigFloat RemoteConfig::dragonHardCooldown{RemoteConfigFloat::Undeclared{}, "Dragon_Hard_Cooldown", 15, false};
RemoteConfigInt RemoteConfig::dragonDiamondReward{RemoteConfigInt::Undeclared{}, "Dragon_Diamond_Reward", 2, true};
RemoteConfigInt RemoteConfig::diamondDragonDiamondReward{RemoteConfigInt::Undeclared{}, "Diamond_Dragon_Diamond_Reward", 20, true};
RemoteConfigInt RemoteConfig::levelupDiamondReward{RemoteConfigInt::Undeclared{}, "Level_Up_Diamond_Reward", 2, true};
RemoteConfigInt RemoteConfig::stageDiamondReward{RemoteConfigInt::Undeclared{}, "Stage_Diamond_Reward", 10, true};
RemoteConfigInt RemoteConfig::winWaveDiamondReward{RemoteConfigInt::Undeclared{}, "Win_Wave_Diamond_Reward", 5, true};
RemoteConfigFloat RemoteConfig::diamondPriceMultipler{RemoteConfigFloat::Undeclared{}, "Powerup_Price_Diamond_Mult", 1,
                                                      true};
RemoteConfigFloat RemoteConfig::adPriceMultipler{RemoteConfigFloat::Undeclared{}, "Powerup_Price_Ad_Mult", 1, true};
// The key differs from the member's name here too, and the default is 10 where the other price
// multipliers have 1.
RemoteConfigFloat RemoteConfig::priceMultipler{RemoteConfigFloat::Undeclared{}, "Premium_Upgrades_Base_Price", 10,
                                               true};
RemoteConfigFloat RemoteConfig::superheroDiamondPriceMultipler{RemoteConfigFloat::Undeclared{},
                                                               "Superhero_Price_Diamond_Mult", 1, true};
RemoteConfigFloat RemoteConfig::superheroAdPriceMultipler{RemoteConfigFloat::Undeclared{}, "Superhero_Price_Ad_Mult",
                                                          1, true};
// The third-party policies are summarised, with their links, on sections of our own page.
RemoteConfigString RemoteConfig::corvoPolicyLink{RemoteConfigString::Undeclared{}, "Corvo_Policy_Link",
                                                 kPrivacyPolicyUrl, false};
RemoteConfigString RemoteConfig::adMediationPolicyLink{RemoteConfigString::Undeclared{}, "Ad_Mediation_Policy_Link",
                                                       kPrivacyPolicyUrl + "#ads", false};
RemoteConfigString RemoteConfig::googlePolicyLink{RemoteConfigString::Undeclared{}, "Google_Policy_Link",
                                                  kPrivacyPolicyUrl + "#platform", false};
RemoteConfigString RemoteConfig::attributionPolicyLink{RemoteConfigString::Undeclared{}, "Attribution_Policy_Link",
                                                       kPrivacyPolicyUrl + "#attribution", false};
RemoteConfigString RemoteConfig::rateUsSupportURL{RemoteConfigString::Undeclared{}, "Rate_Us_No_URL", kSupportUrl,
                                                  false};

// Stores addresses, not copies, so a lookup after the fetch sees the new number. The transparent
// comparator lets callers search with a string_view without building a string. The map is const,
// so use find or at; an unknown name has no entry.
const std::map<std::string, const RemoteConfigFloat*, std::less<>> RemoteConfig::dragonFrequency = {
    {"normal", &RemoteConfig::dragonFrequencyNormal},
    {"diamond", &RemoteConfig::dragonFrequencyDiamond},
};

// The callable must accept all four value types, hence the generic lambdas below. A value added to
// the table must be added here as well, or it is neither declared for a run nor put back by
// ResetState.
template <class F>
void RemoteConfig::ForEachValue(F&& f) {
    // Table order: each type's list is read in this order.
    f(rateUsEnabled);
    f(dmgMultipler);
    f(booster24Price);
    f(boosterEarnPrice);
    f(boosterDMGPrice);
    f(boosterSpeedPrice);
    f(boostersTime);
    f(freeBoosterDMGAd);
    f(freeBoosterDMGFree);
    f(dragonFrequencyNormal);
    f(dragonFrequencyDiamond);
    f(dragonHardCooldown);
    f(dragonDiamondReward);
    f(diamondDragonDiamondReward);
    f(levelupDiamondReward);
    f(stageDiamondReward);
    f(winWaveDiamondReward);
    f(diamondPriceMultipler);
    f(adPriceMultipler);
    f(priceMultipler);
    f(superheroDiamondPriceMultipler);
    f(superheroAdPriceMultipler);
    f(corvoPolicyLink);
    f(adMediationPolicyLink);
    f(googlePolicyLink);
    f(attributionPolicyLink);
    f(rateUsSupportURL);
}

void RemoteConfig::DeclareValues() {
    ForEachValue([](auto& value) { value.Declare(); });
}

// ---- registration lists ----
// Never destroyed: values with static storage leave their list in their destructors, which
// may run after this file's statics are gone.

std::vector<RemoteConfigInt*>& RemoteConfig::ints() {
    // Built on the first call, so a value registered while another file's statics are still being
    // set up finds a working list.
    static auto* list = new std::vector<RemoteConfigInt*>();
    return *list;
}
std::vector<RemoteConfigFloat*>& RemoteConfig::floats() {
    static auto* list = new std::vector<RemoteConfigFloat*>();
    return *list;
}
std::vector<RemoteConfigBool*>& RemoteConfig::bools() {
    static auto* list = new std::vector<RemoteConfigBool*>();
    return *list;
}
std::vector<RemoteConfigString*>& RemoteConfig::strings() {
    static auto* list = new std::vector<RemoteConfigString*>();
    return *list;
}

namespace {
// A value registered again keeps its first place and is read once; null is ignored. The linear
// search is enough for lists this short.
template <class T>
void AppendOnce(std::vector<T*>& list, T* value) {
    if (value && std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// An empty function means the build's own service. Being a local static, it exists before its
// first use whatever the order of static setup.
RemoteConfig::ServiceFactory& Factory() {
    static RemoteConfig::ServiceFactory factory;
    return factory;
}

// One reading per type: the converted value, or why it does not convert.
struct Converted {
    template <class T>
    struct Result {
        // Empty means the reading was refused; expected then completes the "not ..." part of the
        // log line.
        std::optional<T> value;
        const char* expected = "";
    };
    // The range is tested while the number is still 64 bits wide: 3000000000 is refused here,
    // where a bare cast would turn it into -1294967296.
    static Result<int32_t> Int(const IRemoteConfigService& s, std::string_view key) {
        std::optional<int64_t> v = s.GetInt64(key);
        if (!v || *v < INT32_MIN || *v > INT32_MAX) return {std::nullopt, "a 32-bit whole number"};
        return {static_cast<int32_t>(*v), ""};
    }
    // NaN and infinity fail the finite test. 1e39 is a valid double but lies above FLT_MAX, about
    // 3.4e38, so it is refused before the cast, which would be undefined for it.
    static Result<float> Float(const IRemoteConfigService& s, std::string_view key) {
        std::optional<double> v = s.GetDouble(key);
        if (!v || !std::isfinite(*v) || std::fabs(*v) > FLT_MAX) return {std::nullopt, "a number within float range"};
        return {static_cast<float>(*v), ""};
    }
    static Result<bool> Bool(const IRemoteConfigService& s, std::string_view key) {
        std::optional<bool> v = s.GetBool(key);
        if (!v) return {std::nullopt, "a boolean"};
        return {*v, ""};
    }
    // Only a missing optional is refused; an empty text counts as a value and replaces the
    // default.
    static Result<std::string> Text(const IRemoteConfigService& s, std::string_view key) {
        std::optional<std::string> v = s.GetString(key);
        if (!v) return {std::nullopt, "a text"};
        return {std::move(*v), ""};
    }
};

// T comes from the list, so the converter's result must hold that same type. One bad entry is
// logged and skipped without stopping the rest.
template <class T, class Convert>
void ReadList(std::vector<RemoteConfigValue<T>*>& list, const IRemoteConfigService& service, Convert convert) {
    // Looping over a local list also keeps the iterators valid if something registers a value
    // during the loop.
    std::vector<RemoteConfigValue<T>*> waiting;
    waiting.swap(list);  // values declared from here on are never updated in this run
    for (RemoteConfigValue<T>* value : waiting) {
        // Absent keys are normal: the operators set only what they change.
        if (!service.HasValue(value->Name())) continue;
        // Presence was checked first, so an empty result here means a value of the wrong form,
        // which deserves a warning, unlike an absent key.
        auto converted = convert(service, value->Name());
        if (!converted.value) {
            Log::Warning("remote config: '" + value->Name() + "' is " + service.Describe(value->Name()) +
                         ", not " + converted.expected + "; keeping " + value->ToString());
            continue;
        }
        value->SetValue(std::move(*converted.value));
    }
}
}  // namespace

void RemoteConfig::UpdateValue(RemoteConfigInt* value) { AppendOnce(ints(), value); }
void RemoteConfig::UpdateValue(RemoteConfigFloat* value) { AppendOnce(floats(), value); }
void RemoteConfig::UpdateValue(RemoteConfigBool* value) { AppendOnce(bools(), value); }
void RemoteConfig::UpdateValue(RemoteConfigString* value) { AppendOnce(strings(), value); }

// Takes effect at the next Awake, the one place that calls the factory; a component already awake
// keeps the service it has.
void RemoteConfig::SetServiceFactory(ServiceFactory factory) { Factory() = std::move(factory); }

void RemoteConfig::ResetState() {
    // Assigns the members directly instead of going through SetValue. A component that is still
    // alive keeps its service and its attempt count.
    ForEachValue([](auto& value) { value.val_ = value.default_; });
    ints().clear();
    floats().clear();
    bools().clear();
    strings().clear();
    RemoteConfigLoaded = false;
    Factory() = nullptr;
}

// ---- component ----

RemoteConfig::RemoteConfig() = default;
// Defined here, where the service interface is a complete type; the header only forward-declares
// it, and unique_ptr needs the full type to delete it.
RemoteConfig::~RemoteConfig() = default;

void RemoteConfig::Awake() {
    // A new game scene is a new run: values start again from their defaults (or stored
    // values) and wait for this run's fetch.
    RemoteConfigLoaded = false;
    DeclareValues();
    // A factory that returns null is not replaced by the build's service: the run then counts as
    // offline, which lets a caller force that case.
    service_ = Factory() ? Factory()() : CreateDefaultRemoteConfig();
    if (service_) MainThreadPump::Ensure(gameObject()->scene());
}

void RemoteConfig::Start() {
    // Without a service no coroutine starts, RemoteConfigLoaded stays false and the declared
    // values stay in their lists.
    if (!service_) {
        Log::Info("remote config: no endpoint in this build; the defaults stand");
        return;
    }
    Tasks::Start(FetchRoutine(), this);
}

Task RemoteConfig::FetchRoutine() {
    // Waits on real time: a paused battle (time scale 0.01) must not stretch the wait.
    auto ready = [] {
        // Looked up on every poll, as the instance may appear or go away between waits. An
        // initialization error also ends the wait, so a known failure does not cost the full ten
        // seconds.
        AnalyticsManager* a = AnalyticsManager::Instance();
        return a && (a->isAnalyticsInitialized() || a->isAnalyticsInitializedError());
    };
    // A deadline rather than a count of waits: a frame may overshoot each 0.1 s step.
    const float giveUp = Time::realtimeSinceStartup() + kServiceWaitSeconds;
    while (!ready() && Time::realtimeSinceStartup() < giveUp) co_await WaitRealSeconds{kServiceWaitStep};

    // The wait can end by success, by error or by the deadline, so the state is read afresh and
    // only success goes on to fetch.
    AnalyticsManager* analytics = AnalyticsManager::Instance();
    if (!analytics || !analytics->isAnalyticsInitialized()) {
        Log::Info("remote config: the platform services are not available; the defaults stand for this run");
        co_return;
    }
    // A failed attempt is followed by the next as soon as the poll notices it, with no growing
    // delay. The loop relies on Start having checked the service: without one FetchDataAsync
    // returns at once and the flag would never be set.
    while (!RemoteConfigLoaded && attempts_ < kMaxFetchAttempts) {
        // Cleared before the call: a callback that runs inside FetchDataAsync sets the flag, and
        // clearing it afterwards would leave the loop below waiting for ever.
        fetchedCompleted = false;
        // Counted before the fetch because FetchComplete prints it, so the first failure reads
        // "fetch 1 of 3".
        ++attempts_;
        FetchDataAsync();
        while (!fetchedCompleted) co_await WaitRealSeconds{kFetchPollStep};
    }
    if (!RemoteConfigLoaded)
        Log::Warning("remote config: no fetch succeeded in " + std::to_string(kMaxFetchAttempts) +
                     " attempts; the defaults stand for this run");
}

void RemoteConfig::FetchDataAsync() {
    if (!service_) return;
    // The callback may arrive after the scene is gone, so it holds a Ref and does nothing when the
    // component no longer exists; a captured this would dangle.
    service_->FetchAsync(0, [self = Ref<RemoteConfig>(this)] {
        if (RemoteConfig* rc = self.Get()) rc->FetchComplete();
    });
}

void RemoteConfig::FetchComplete() {
    switch (service_->LastFetchStatus()) {
        case RemoteFetchStatus::Success:
            // Must come before the read, which takes the service's active values.
            service_->Activate();
            ReadRemoteConfig();
            Log::Info("remote config: fetched values applied");
            break;
        case RemoteFetchStatus::Failure:
            Log::Warning("remote config: fetch " + std::to_string(attempts_) + " of " +
                         std::to_string(kMaxFetchAttempts) + " failed: " + service_->LastFailureReason());
            break;
        // Neither applied nor logged, yet the attempt is used up and the coroutine moves on to the
        // next one.
        case RemoteFetchStatus::Pending: break;
    }
    // Set on every outcome, or the coroutine would never wake from its poll. It comes last so that
    // RemoteConfigLoaded is already settled when the coroutine tests it.
    fetchedCompleted = true;
}

// Does not mark the run as loaded. A second call finds the lists empty and changes nothing unless
// values were declared in between.
void RemoteConfig::ReadQueuedValues() {
    if (!service_) return;
    ReadList(ints(), *service_, Converted::Int);
    ReadList(floats(), *service_, Converted::Float);
    ReadList(bools(), *service_, Converted::Bool);
    ReadList(strings(), *service_, Converted::Text);
}

void RemoteConfig::ReadRemoteConfig() {
    ReadQueuedValues();
    // Raised after the values are in place, so code that sees true reads fetched numbers. It
    // reports the read, not its yield: it is set even when the service held none of the keys.
    RemoteConfigLoaded = true;
}

}  // namespace km
