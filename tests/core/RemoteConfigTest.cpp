/*
 * Checks how remotely configured values are declared, fetched, converted and stored, with a
 * scripted service giving the answers. A test queues outcomes in the shared script, calls Boot(),
 * runs the game for some seconds, then reads the values, the save store, the log and the number of
 * fetches. The values are static members of RemoteConfig, so the fixture resets the game's globals
 * before and after each test. A persistent value already in the store wins over a fetched one,
 * which is why the store must load before the values are declared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "platform/MainThreadQueue.h"
#include "platform/ScriptedRemoteConfigService.h"
#include "services/AnalyticsManager.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km {
namespace {

class RemoteConfigTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Shared with the service, so a test can add outcomes after SetUp() and still read `fetches`
    // once the service is running.
    std::shared_ptr<RemoteConfigScript> script = std::make_shared<RemoteConfigScript>();
    std::unique_ptr<HeadlessGame> game;
    // When false, Boot() leaves out the AnalyticsManager, which the fetch waits for. Set it before
    // Boot(), which reads it while the scene is built.
    bool withAnalytics = true;

    void SetUp() override {
        test::ResetGameGlobals();
        // The init-capture copies the shared pointer, as a member cannot be captured by name. Each
        // service the factory makes then works on the same script.
        RemoteConfig::SetServiceFactory([s = script] { return std::make_unique<ScriptedRemoteConfigService>(s); });
    }
    void TearDown() override {
        // The game quits before the globals are reset, since its components may use them until
        // they are destroyed.
        game.reset();
        test::ResetGameGlobals();
    }
    // `beforeConfig` runs once the store has loaded, before the remote configuration declares.
    void Boot(std::function<void()> beforeConfig = nullptr) {
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.frameDelta = 0.05;
        o.boot = [this, beforeConfig](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            if (withAnalytics) s.CreateObject("Analytics")->AddComponent<AnalyticsManager>();
            if (beforeConfig) beforeConfig();
            s.CreateObject("RemoteConfig")->AddComponent<RemoteConfig>();
        };
        game = std::make_unique<HeadlessGame>(o);
    }
    // The result is dereferenced without a check, so call this only after Boot().
    RemoteConfig& config() { return *game->scene().FindComponent<RemoteConfig>(); }
};

template <class T>
struct Row {
    // Points at the static member itself, which lets ExpectTable() compare identity as well as
    // contents.
    const RemoteConfigValue<T>* value;
    const char* key;
    T defaultValue;
    bool persistent;
};

// Compares the expected rows with the values still waiting for a fetch. A successful fetch empties
// those lists, so this only works before one. Callers name T explicitly, because it cannot be
// deduced from a braced list.
template <class T>
void ExpectTable(const std::vector<Row<T>>& rows, const std::vector<RemoteConfigValue<T>*>& waiting) {
    // An ASSERT, because the loop uses one index for both lists and would run past the end of a
    // shorter one.
    ASSERT_EQ(waiting.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row<T>& r = rows[i];
        EXPECT_EQ(r.value->Name(), r.key);
        EXPECT_EQ(r.value->Value(), r.defaultValue) << r.key;
        EXPECT_EQ(r.value->DefaultValue(), r.defaultValue) << r.key;
        EXPECT_EQ(r.value->SavePersistent(), r.persistent) << r.key;
        // Compares addresses: the list must hold the static members themselves, not copies, or a
        // fetched value would not reach the code that reads them.
        EXPECT_EQ(waiting[i], r.value) << "declaration order at " << r.key;
    }
}

TEST_F(RemoteConfigTest, EveryKeyIsDeclaredInOrderWithItsDefaultAndPersistence) {
    // The fetch stays unanswered, so the waiting lists stay full and the values keep their
    // defaults while they are compared.
    script->outcomes.push_back(ScriptedFetch::Never());
    Boot();
    using RC = RemoteConfig;
    ExpectTable<bool>({{&RC::rateUsEnabled, "Is_Rate_Us_Enabled", true, false}}, RC::bools());
    // The last column matters for balance changes: a persistent value keeps the first number
    // stored for a player, while one that is not persistent, such as the booster time, follows the
    // service on each run.
    ExpectTable<int32_t>({{&RC::booster24Price, "Booster_Earn_24h_Price", 2000, true},
                          {&RC::boosterEarnPrice, "Booster_Earn_Price", 50, true},
                          {&RC::boosterDMGPrice, "Booster_DMG_Price", 50, true},
                          {&RC::boosterSpeedPrice, "Booster_Speed_Price", 50, true},
                          {&RC::boostersTime, "Boosters_Time", 300, false},
                          {&RC::dragonDiamondReward, "Dragon_Diamond_Reward", 2, true},
                          {&RC::diamondDragonDiamondReward, "Diamond_Dragon_Diamond_Reward", 20, true},
                          {&RC::levelupDiamondReward, "Level_Up_Diamond_Reward", 2, true},
                          {&RC::stageDiamondReward, "Stage_Diamond_Reward", 10, true},
                          {&RC::winWaveDiamondReward, "Win_Wave_Diamond_Reward", 5, true}},
                         RC::ints());
    // Member names and keys differ in places: freeBoosterDMGAd is fetched as
    // "Free_Booster_Arrows_Ad". The key ties a value to the service and the save, so changing it
    // cuts the link to what is stored, while renaming a member does not.
    ExpectTable<float>({{&RC::dmgMultipler, "DMG_Multipler", 1, true},
                        {&RC::freeBoosterDMGAd, "Free_Booster_Arrows_Ad", 240, false},
                        {&RC::freeBoosterDMGFree, "Free_Booster_Arrows_Free", 30, false},
                        {&RC::dragonFrequencyNormal, "Dragon_Frequency", 120, false},
                        {&RC::dragonFrequencyDiamond, "Diamond_Dragon_Frequency", 600, false},
                        {&RC::dragonHardCooldown, "Dragon_Hard_Cooldown", 15, false},
                        {&RC::diamondPriceMultipler, "Powerup_Price_Diamond_Mult", 1, true},
                        {&RC::adPriceMultipler, "Powerup_Price_Ad_Mult", 1, true},
                        {&RC::priceMultipler, "Premium_Upgrades_Base_Price", 10, true},
                        {&RC::superheroDiamondPriceMultipler, "Superhero_Price_Diamond_Mult", 1, true},
                        {&RC::superheroAdPriceMultipler, "Superhero_Price_Ad_Mult", 1, true}},
                       RC::floats());
    const std::string privacy = "https://kettlemark.games/privacy";
    ExpectTable<std::string>({{&RC::corvoPolicyLink, "Corvo_Policy_Link", privacy, false},
                              {&RC::adMediationPolicyLink, "Ad_Mediation_Policy_Link", privacy + "#ads", false},
                              {&RC::googlePolicyLink, "Google_Policy_Link", privacy + "#platform", false},
                              {&RC::attributionPolicyLink, "Attribution_Policy_Link", privacy + "#attribution", false},
                              {&RC::rateUsSupportURL, "Rate_Us_No_URL", "https://kettlemark.games/support", false}},
                             RC::strings());
    // The map holds pointers to the same static values, so a look-up by kind sees a fetched number
    // without the map being updated.
    EXPECT_EQ(RC::dragonFrequency.at("normal"), &RC::dragonFrequencyNormal);
    EXPECT_EQ(RC::dragonFrequency.at("diamond"), &RC::dragonFrequencyDiamond);
}

TEST_F(RemoteConfigTest, WithoutAnEndpointTheDefaultsStandAndNothingIsStored) {
    // A factory that returns a null pointer is how a build without an endpoint looks to the
    // component.
    RemoteConfig::SetServiceFactory([] { return std::unique_ptr<IRemoteConfigService>(); });
    test::LogCapture log;
    Boot();
    game->RunFor(12);
    EXPECT_EQ(static_cast<int32_t>(RemoteConfig::boosterEarnPrice), 50);
    // The default must not be stored: for a persistent key it would count as the stored value and
    // shut out later fetched ones.
    EXPECT_FALSE(SaveHandler::IntKeyExists("Booster_Earn_Price"));
    EXPECT_FALSE(RemoteConfig::RemoteConfigLoaded);
    EXPECT_TRUE(log.Contains("no endpoint"));
}

TEST_F(RemoteConfigTest, FetchWaitsUpToTenSecondsForThePlatformServices) {
    script->outcomes.push_back(ScriptedFetch::Document(R"({"Boosters_Time": 100})"));
    withAnalytics = false;
    Boot();
    game->RunFor(5);
    // The services come up late, within the 10 s.
    game->scene().CreateObject("Analytics")->AddComponent<AnalyticsManager>();
    // Ten frames are enough to notice the services, fetch and apply the document.
    game->RunFor(0.5);
    EXPECT_EQ(script->fetches, 1);
    EXPECT_EQ(static_cast<int32_t>(RemoteConfig::boostersTime), 100);
}

TEST_F(RemoteConfigTest, NoPlatformServicesMeansNoFetchThisRun) {
    script->outcomes.push_back(ScriptedFetch::Document(R"({"Boosters_Time": 100})"));
    withAnalytics = false;
    test::LogCapture log;
    Boot();
    // 9.8 s lies just inside the 10 s limit and the next 0.5 s pass it, so neither check depends
    // on the exact frame on which the waiting ends.
    game->RunFor(9.8);
    EXPECT_FALSE(log.Contains("not available")) << "still waiting";
    game->RunFor(0.5);
    EXPECT_TRUE(log.Contains("not available"));
    // Services that arrive after the limit do not bring the fetch back: the script would have
    // answered 100, yet the value stays at 300.
    game->scene().CreateObject("Analytics")->AddComponent<AnalyticsManager>();
    game->RunFor(5);
    EXPECT_EQ(script->fetches, 0);
    EXPECT_EQ(static_cast<int32_t>(RemoteConfig::boostersTime), 300);
}

TEST_F(RemoteConfigTest, FailedFetchesCountAsAttemptsAndTheThirdCanStillSucceed) {
    // Outcomes are used up in order, one for each fetch. An answer that arrives but is not JSON
    // uses up an attempt just like a network failure.
    script->outcomes = {ScriptedFetch::Failure("no network"), ScriptedFetch::Document("not json"),
                        ScriptedFetch::Document(R"({"Booster_Earn_Price": 70})")};
    test::LogCapture log;
    Boot();
    game->RunFor(5);
    EXPECT_EQ(script->fetches, 3);
    EXPECT_TRUE(RemoteConfig::RemoteConfigLoaded);
    EXPECT_EQ(static_cast<int32_t>(RemoteConfig::boosterEarnPrice), 70);
    EXPECT_TRUE(log.Contains("fetch 1 of 3 failed: no network"));
    EXPECT_TRUE(log.Contains("fetch 2 of 3 failed: the document is not JSON"));
}

TEST_F(RemoteConfigTest, ThreeFailuresEndTheFetchingAndAFourthIsNeverMade) {
    // The fourth outcome would succeed and give 70, so a price still at 50 shows that it was not
    // asked for.
    script->outcomes = {ScriptedFetch::Failure("a"), ScriptedFetch::Failure("b"), ScriptedFetch::Failure("c"),
                        ScriptedFetch::Document(R"({"Booster_Earn_Price": 70})")};
    Boot();
    game->RunFor(20);
    EXPECT_EQ(script->fetches, 3);
    EXPECT_EQ(config().fetchAttempts(), 3);
    EXPECT_EQ(static_cast<int32_t>(RemoteConfig::boosterEarnPrice), 50);
    EXPECT_FALSE(SaveHandler::IntKeyExists("Booster_Earn_Price"));
}

TEST_F(RemoteConfigTest, AFetchThatNeverAnswersLeavesTheDefaults) {
    script->outcomes = {ScriptedFetch::Never()};
    Boot();
    // Far longer than the 10 s limit, which covers only the wait before the fetch, not the fetch
    // itself.
    game->RunFor(60);
    EXPECT_EQ(script->fetches, 1) << "one attempt has no time limit";
    EXPECT_FALSE(RemoteConfig::RemoteConfigLoaded);
    EXPECT_EQ(static_cast<float>(RemoteConfig::dmgMultipler), 1.0f);
}

TEST_F(RemoteConfigTest, ValuesThatDoNotConvertKeepTheirDefaultWithALogLine) {
    // The first eight entries must be refused, each for its own reason. "70" is text, 3000000000
    // is above the int32_t limit of 2147483647, 7.5 has a fraction and 1e39 is above the largest
    // float, about 3.4e38. Booleans and numbers do not stand in for each other, and neither 42 nor
    // null is text.
    script->outcomes.push_back(ScriptedFetch::Document(R"({
        "Booster_Earn_Price": "70",
        "Boosters_Time": 3000000000,
        "Win_Wave_Diamond_Reward": 7.5,
        "Dragon_Hard_Cooldown": 1e39,
        "DMG_Multipler": true,
        "Is_Rate_Us_Enabled": 0,
        "Rate_Us_No_URL": 42,
        "Corvo_Policy_Link": null,
        "Level_Up_Diamond_Reward": 3.0,
        "Free_Booster_Arrows_Ad": 100,
        "Google_Policy_Link": "https://policies.example.invalid/privacy",
        "Unknown_Key": 1
    })"));
    test::LogCapture log;
    Boot();
    game->RunFor(2);
    // Refused entries and an unknown key do not fail the document: it still counts as loaded and
    // its good entries apply.
    ASSERT_TRUE(RemoteConfig::RemoteConfigLoaded);
    using RC = RemoteConfig;
    EXPECT_EQ(RC::boosterEarnPrice.Value(), 50);
    EXPECT_EQ(RC::boostersTime.Value(), 300);
    EXPECT_EQ(RC::winWaveDiamondReward.Value(), 5);
    EXPECT_EQ(RC::dragonHardCooldown.Value(), 15);
    EXPECT_EQ(RC::dmgMultipler.Value(), 1);
    EXPECT_TRUE(RC::rateUsEnabled.Value());
    EXPECT_EQ(RC::rateUsSupportURL.Value(), RC::kSupportUrl);
    EXPECT_EQ(RC::corvoPolicyLink.Value(), RC::kPrivacyPolicyUrl);
    for (const char* key : {"Booster_Earn_Price", "Boosters_Time", "Win_Wave_Diamond_Reward", "Dragon_Hard_Cooldown",
                            "DMG_Multipler", "Is_Rate_Us_Enabled", "Rate_Us_No_URL", "Corvo_Policy_Link"})
        EXPECT_TRUE(log.Contains(std::string("'") + key + "'")) << key;
    EXPECT_FALSE(SaveHandler::IntKeyExists("Booster_Earn_Price")) << "a rejected persistent value is not stored";
    EXPECT_FALSE(SaveHandler::FloatKeyExists("DMG_Multipler"));

    EXPECT_EQ(RC::levelupDiamondReward.Value(), 3) << "a whole number written as 3.0";
    // A whole number in the document is accepted for a float value.
    EXPECT_EQ(RC::freeBoosterDMGAd.Value(), 100);
    EXPECT_EQ(RC::googlePolicyLink.Value(), "https://policies.example.invalid/privacy");
    EXPECT_EQ(RC::dragonFrequencyNormal.Value(), 120) << "a key the service lacks keeps its value";
    // The waiting lists are emptied even of keys that were refused or that the document lacks.
    EXPECT_TRUE(RC::ints().empty() && RC::floats().empty() && RC::bools().empty() && RC::strings().empty());
}

TEST_F(RemoteConfigTest, DamagedStoredValueFallsBackToTheDefaultUntilAFetchStoresOne) {
    script->outcomes.push_back(ScriptedFetch::Document(R"({"DMG_Multipler": 2.5})"));
    test::LogCapture log;
    // The NaN is stored before the configuration declares its values, so the declaration is what
    // meets it.
    Boot([] { SaveHandler::SetFloat("DMG_Multipler", std::numeric_limits<float>::quiet_NaN(), false); });
    EXPECT_EQ(RemoteConfig::dmgMultipler.Value(), 1.0f);
    EXPECT_TRUE(log.Contains("'DMG_Multipler' is not a finite number"));
    game->RunFor(2);
    // A stored persistent value normally wins over a fetched one, but a damaged one counts as
    // absent, so 2.5 is taken and replaces it in the store.
    EXPECT_EQ(RemoteConfig::dmgMultipler.Value(), 2.5f);
    EXPECT_EQ(SaveHandler::GetSavedFloat("DMG_Multipler", 0), 2.5f);
}

TEST_F(RemoteConfigTest, UnreadableEntryInTheSaveFileFallsBackToTheDefault) {
    // The price ends in the letter O, not a zero, so it does not read as a number.
    auto bytes = SaveHandler::Cipher("SaveVersion: 2\nBooster_Earn_Price:7O;Dragon_Diamond_Reward:4;|||");
    // No game has to quit first, because this fixture's SetUp() does not boot one.
    test::WriteFile(dir / "save.txt", std::string(bytes.begin(), bytes.end()));
    script->outcomes.push_back(ScriptedFetch::Document(R"({"Booster_Earn_Price": 70, "Dragon_Diamond_Reward": 9})"));
    test::LogCapture log;
    Boot();
    EXPECT_EQ(RemoteConfig::boosterEarnPrice.Value(), 50);
    EXPECT_EQ(RemoteConfig::dragonDiamondReward.Value(), 4) << "the sound entry beside it still counts";
    game->RunFor(2);
    EXPECT_EQ(RemoteConfig::boosterEarnPrice.Value(), 70);
    // The 4 came from the save, so the fetched 9 is ignored, while the unreadable price beside it
    // takes the fetched 70.
    EXPECT_EQ(RemoteConfig::dragonDiamondReward.Value(), 4);
}

TEST_F(RemoteConfigTest, PersistentWriteIsIgnoredOnceStored) {
    script->outcomes.push_back(ScriptedFetch::Never());
    Boot([] { SaveHandler::SetInt("Booster_Earn_Price", 70, false); });
    RemoteConfigInt& price = RemoteConfig::boosterEarnPrice;
    EXPECT_EQ(price.Value(), 70);
    // Ignored without an error, because 70 was already stored under this key when the value was
    // declared.
    price.SetValue(90);
    EXPECT_EQ(price.Value(), 70);
    RemoteConfigBool flag("Test_Flag", false, true);
    flag.SetValue(true);
    // The fallback -1 tells a missing key from a stored false, which would read as 0.
    EXPECT_EQ(SaveHandler::GetSavedInt("Test_Flag", -1), 1) << "a boolean is stored as 1 or 0";
    // A second value with the same key takes the stored 1 instead of its default false, as a
    // declaration in a later run would.
    RemoteConfigBool again("Test_Flag", false, true);
    EXPECT_TRUE(again.Value());
    // The text has no padding zeros, unlike std::to_string, which would give 1.500000.
    EXPECT_EQ(RemoteConfigFloat("X", 1.5f, false).ToString(), "1.5");
}

}  // namespace
}  // namespace km
