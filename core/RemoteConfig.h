#pragma once
// Tuning values the game's operators can change without a release, each declared here with
// its built-in default. At start the game waits for the platform services, fetches the
// current values from the remote-configuration service and replaces the defaults with them,
// once per run; values fixed per player keep the first value ever fetched.
//
// Readers convert a value at the moment of use (`float m = RemoteConfig::dmgMultipler;`), so
// a value moves from its default to the fetched one while the game runs, when the fetch
// completes. Nothing is shown to the player when the fetch fails: the defaults stand.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/RemoteConfigValue.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Tasks.h"

namespace km {

class IRemoteConfigService;

class RemoteConfig : public Component {
public:
    KM_COMPONENT(RemoteConfig)

    // Our own web pages, the defaults of the address values.
    static constexpr std::string_view kWebsite = "https://kettlemark.games";
    static const std::string kPrivacyPolicyUrl;  // kWebsite + "/privacy"
    static const std::string kSupportUrl;        // kWebsite + "/support"

    static constexpr int kMaxFetchAttempts = 3;
    // Seconds of real time: how long the platform services may take to come up, how often
    // they are looked at meanwhile, and how often a running fetch is looked at.
    static constexpr float kServiceWaitSeconds = 10.0f;
    static constexpr float kServiceWaitStep = 0.1f;
    static constexpr float kFetchPollStep = 0.5f;

    // ---- the values, in declaration order ----
    static RemoteConfigBool rateUsEnabled;
    static RemoteConfigFloat dmgMultipler;
    static RemoteConfigInt booster24Price;
    static RemoteConfigInt boosterEarnPrice;
    static RemoteConfigInt boosterDMGPrice;
    static RemoteConfigInt boosterSpeedPrice;
    static RemoteConfigInt boostersTime;
    static RemoteConfigFloat freeBoosterDMGAd;
    static RemoteConfigFloat freeBoosterDMGFree;
    static RemoteConfigFloat dragonFrequencyNormal;   // dragonFrequency["normal"]
    static RemoteConfigFloat dragonFrequencyDiamond;  // dragonFrequency["diamond"]
    static RemoteConfigFloat dragonHardCooldown;
    static RemoteConfigInt dragonDiamondReward;
    static RemoteConfigInt diamondDragonDiamondReward;
    static RemoteConfigInt levelupDiamondReward;
    static RemoteConfigInt stageDiamondReward;
    static RemoteConfigInt winWaveDiamondReward;
    static RemoteConfigFloat diamondPriceMultipler;
    static RemoteConfigFloat adPriceMultipler;
    static RemoteConfigFloat priceMultipler;
    static RemoteConfigFloat superheroDiamondPriceMultipler;
    static RemoteConfigFloat superheroAdPriceMultipler;
    static RemoteConfigString corvoPolicyLink;
    static RemoteConfigString adMediationPolicyLink;
    static RemoteConfigString googlePolicyLink;
    static RemoteConfigString attributionPolicyLink;
    static RemoteConfigString rateUsSupportURL;

    // A dragon window's name ("normal", "diamond") to its cooldown value.
    static const std::map<std::string, const RemoteConfigFloat*, std::less<>> dragonFrequency;

    // True once fetched values have been read in this run.
    static inline bool RemoteConfigLoaded = false;
    bool fetchedCompleted = false;

    // Declared values waiting for the fetched ones, per type, in declaration order.
    static std::vector<RemoteConfigInt*>& ints();
    static std::vector<RemoteConfigFloat*>& floats();
    static std::vector<RemoteConfigBool*>& bools();
    static std::vector<RemoteConfigString*>& strings();
    static void UpdateValue(RemoteConfigInt* value);
    static void UpdateValue(RemoteConfigFloat* value);
    static void UpdateValue(RemoteConfigBool* value);
    static void UpdateValue(RemoteConfigString* value);

    // Where the service comes from; the default is the build's endpoint (none: offline).
    using ServiceFactory = std::function<std::unique_ptr<IRemoteConfigService>()>;
    static void SetServiceFactory(ServiceFactory factory);

    // A fresh run in the same process without a new game scene (tests, tools): every value
    // back to its built-in default, nothing waiting for a fetch, not loaded, and the build's
    // service again. A game scene's RemoteConfig does the rest of a new run when it is
    // created: it declares the values again, persistent ones from the store.
    static void ResetState();

    RemoteConfig();
    ~RemoteConfig() override;

    IRemoteConfigService* service() const { return service_.get(); }
    int fetchAttempts() const { return attempts_; }

    // Reads the active values of the service into every waiting value, integers first, then
    // floats, booleans and texts, and empties the lists. A value the service lacks, or holds
    // in a form that does not convert, keeps what it has (the latter with a log line).
    void ReadQueuedValues();
    void ReadRemoteConfig();
    void FetchDataAsync();
    void FetchComplete();

    void Awake() override;
    void Start() override;

private:
    // Calls f on every value of the table, in declaration order.
    template <class F>
    static void ForEachValue(F&& f);
    static void DeclareValues();
    Task FetchRoutine();

    std::unique_ptr<IRemoteConfigService> service_;
    int attempts_ = 0;
};

}  // namespace km
