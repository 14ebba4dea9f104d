// The remote configuration end to end: the game's RemoteConfig component fetching from a real
// HTTP server on the loopback interface, with the real store underneath and restarts from the
// same data folder.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "LoopbackHttpServer.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "platform/IRemoteConfigService.h"
#include "platform/MainThreadQueue.h"
#include "services/AnalyticsManager.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km {
namespace {

using test::LoopbackHttpServer;
using Response = LoopbackHttpServer::Response;
using namespace std::chrono_literals;

// Keeps one server and one data folder for the whole test while games come and go. Calling Run
// again therefore acts as a restart that finds the save of the previous run.
class RemoteConfigLoopbackTest : public ::testing::Test {
protected:
    LoopbackHttpServer server;
    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;

    void SetUp() override { FreshRun(); }
    void TearDown() override {
        // The game goes first, so that its shutdown still finds the globals it works with.
        game.reset();
        test::ResetGameGlobals();
    }
    // Nothing of an earlier run, the server as the remote-configuration service.
    void FreshRun() {
        game.reset();
        test::ResetGameGlobals();
        // The address is copied into the factory, which the game calls later, when it needs its
        // service.
        RemoteConfig::SetServiceFactory([url = server.Url()] { return CreateHttpRemoteConfig(url); });
    }
    // Starts a run on the data folder (the previous run quits first, writing its save).
    void Run() {
        // Assigning the new game directly would build it before the old one was destroyed, and the
        // old run's save would come too late to be loaded.
        game.reset();
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.frameDelta = 0.05;
        o.boot = [](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            s.CreateObject("Analytics")->AddComponent<AnalyticsManager>();
            s.CreateObject("RemoteConfig")->AddComponent<RemoteConfig>();
        };
        game = std::make_unique<HeadlessGame>(o);
    }
    RemoteConfig& config() { return *game->scene().FindComponent<RemoteConfig>(); }
    // Frames until the condition holds; the network answers in real time, the game steps in
    // simulated time, so this waits for both.
    bool StepUntil(const std::function<bool()>& done, std::chrono::seconds limit = 10s) {
        // Measured on the real clock, since simulated time advances with each step however slowly
        // the server answers. The condition is tested before the first step, so one that already
        // holds costs no frame.
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            game->Step();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    bool UntilLoaded() {
        return StepUntil([] { return RemoteConfig::RemoteConfigLoaded; });
    }
    bool UntilAttemptsEnd() {
        // The routine ends after its third completed attempt.
        return StepUntil([this] { return config().fetchAttempts() == 3 && config().fetchedCompleted; });
    }
};

// Three runs share one folder. The first stores the fetched price of 70; the second is offered 90
// but keeps 70, while the time, which is not stored, goes from its default of 300 to 200. The
// third run gets only errors and shows 70 from the store and 300 from the default.
TEST_F(RemoteConfigLoopbackTest, FirstFetchFixesPersistentValuesForGood) {
    server.SetResponse(Response::Json(R"({"Booster_Earn_Price": 70, "Boosters_Time": 100})"));
    Run();
    EXPECT_EQ(RemoteConfig::boosterEarnPrice.Value(), 50) << "the default until the fetch completes";
    ASSERT_TRUE(UntilLoaded());
    EXPECT_EQ(RemoteConfig::boosterEarnPrice.Value(), 70);
    EXPECT_EQ(RemoteConfig::boostersTime.Value(), 100);
    EXPECT_EQ(SaveHandler::GetSavedInt("Booster_Earn_Price", 0), 70);
    EXPECT_FALSE(SaveHandler::IntKeyExists("Boosters_Time")) << "a value not fixed per player is not stored";

    server.SetResponse(Response::Json(R"({"Booster_Earn_Price": 90, "Boosters_Time": 200})"));
    Run();
    EXPECT_EQ(RemoteConfig::boosterEarnPrice.Value(), 70) << "the stored value from the first run";
    EXPECT_EQ(RemoteConfig::boostersTime.Value(), 300) << "a new run starts from the default";
    ASSERT_TRUE(UntilLoaded());
    EXPECT_EQ(RemoteConfig::boosterEarnPrice.Value(), 70);
    EXPECT_EQ(RemoteConfig::boostersTime.Value(), 200);
    // One request per run: after a successful fetch neither run asked again.
    EXPECT_EQ(server.Requests(), 2);

    server.SetResponse(Response::Json("{}", 503));
    Run();
    ASSERT_TRUE(UntilAttemptsEnd());
    EXPECT_EQ(RemoteConfig::boosterEarnPrice.Value(), 70);
    EXPECT_EQ(RemoteConfig::boostersTime.Value(), 300);
}

TEST_F(RemoteConfigLoopbackTest, FailedFetchesCountAsAttempts) {
    server.SetResponse(Response::Json("{}", 500));
    test::LogCapture log;
    Run();
    ASSERT_TRUE(UntilAttemptsEnd());
    // Runs on past the third attempt, so that a fourth request would have the time to appear in
    // the count.
    game->RunFor(5);
    EXPECT_EQ(server.Requests(), 3) << "a fourth fetch is never made";
    EXPECT_TRUE(log.Contains("fetch 3 of 3 failed: the server answered HTTP 500"));
    EXPECT_FALSE(RemoteConfig::RemoteConfigLoaded);
    EXPECT_EQ(RemoteConfig::boosterEarnPrice.Value(), 50);
    EXPECT_FALSE(SaveHandler::IntKeyExists("Booster_Earn_Price"));
}

TEST_F(RemoteConfigLoopbackTest, RecoversWhenTheServerComesBackWithinTheAttempts) {
    // The first request is cut off and the second gets the document. Scripting both in advance
    // avoids having to swap the response between two attempts.
    server.SetResponses({Response::Silent(Response::Mode::HangUp), Response::Json(R"({"DMG_Multipler": 1.25})")});
    Run();
    ASSERT_TRUE(UntilLoaded());
    EXPECT_EQ(config().fetchAttempts(), 2);
    // 1.25 has an exact binary form, so comparing floats for equality is sound here.
    EXPECT_EQ(static_cast<float>(RemoteConfig::dmgMultipler), 1.25f);
}

TEST_F(RemoteConfigLoopbackTest, MalformedDocumentsKeepTheDefaults) {
    struct Case {
        const char* name;
        std::string body;
        const char* reason;
    };
    // The first body breaks off after a complete price entry, so a parser that kept partial
    // results would show 70 instead of 50. The last body is well-formed JSON, and its 71,680
    // spaces of padding make size the only ground for refusing it.
    const Case cases[] = {
        {"not JSON", R"({"Booster_Earn_Price": 70,)", "not JSON"},
        {"not an object", R"([{"Booster_Earn_Price": 70}])", "not a JSON object"},
        {"empty", "", "empty"},
        {"over the cap", "{\"Booster_Earn_Price\": 70, \"pad\": \"" + std::string(70 * 1024, ' ') + "\"}",
         "larger than 64 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the previous case's game before the response changes, so none of its fetches can
        // meet the new body.
        FreshRun();
        server.SetResponse(Response::Json(c.body));
        // Created anew for each case, so a reason logged by an earlier one cannot satisfy the
        // check.
        test::LogCapture log;
        Run();
        ASSERT_TRUE(UntilAttemptsEnd());
        EXPECT_EQ(RemoteConfig::boosterEarnPrice.Value(), 50);
        EXPECT_FALSE(SaveHandler::IntKeyExists("Booster_Earn_Price"));
        EXPECT_TRUE(log.Contains(c.reason));
    }
}

}  // namespace
}  // namespace km
