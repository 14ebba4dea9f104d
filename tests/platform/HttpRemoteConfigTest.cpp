/*
 * Drives the service made by CreateHttpRemoteConfig against a real server on the loopback
 * interface and checks its status, failure reason, values and request count. A test sets the
 * server's response, builds a service, fetches, and then reads the outcome on its own thread.
 * Completions travel through the fixture's queue, so a test hears of one by draining that queue.
 * Fetched values become readable only through a separate Activate step, so the status and the
 * values are checked apart.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "LoopbackHttpServer.h"
#include "platform/IRemoteConfigService.h"
#include "platform/MainThreadQueue.h"

namespace km {
namespace {

using test::LoopbackHttpServer;
using Response = LoopbackHttpServer::Response;
using namespace std::chrono_literals;

class HttpRemoteConfigTest : public ::testing::Test {
protected:
    LoopbackHttpServer server;
    MainThreadQueue queue;

    // Completions go to the fixture's queue rather than a shared one, so each test decides when
    // they run. A service held in a test's local variable is also destroyed before that queue.
    std::unique_ptr<IRemoteConfigService> Service(std::string url, HttpFetchOptions options = {}) {
        return CreateHttpRemoteConfig(std::move(url), options, queue);
    }
    // Fetches and pumps the queue as the frame loop would, until the completion ran.
    bool Fetch(IRemoteConfigService& service, double cacheExpiration = 0,
               std::chrono::milliseconds limit = 5000ms) {
        // A plain bool is enough because the completion runs on this thread, out of Drain. If the
        // limit passes first the result is false, which callers turn into a test failure with
        // ASSERT_TRUE.
        bool done = false;
        service.FetchAsync(cacheExpiration, [&] { done = true; });
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done && std::chrono::steady_clock::now() < end) {
            queue.Drain();
            std::this_thread::sleep_for(2ms);
        }
        return done;
    }
};

TEST_F(HttpRemoteConfigTest, SuccessfulFetchIsReadableOnlyAfterActivation) {
    server.SetResponse(Response::Json(R"({"Booster_Earn_Price": 70, "Is_Rate_Us_Enabled": false})"));
    auto service = Service(server.Url());
    EXPECT_EQ(service->LastFetchStatus(), RemoteFetchStatus::Pending);
    ASSERT_TRUE(Fetch(*service));
    EXPECT_EQ(service->LastFetchStatus(), RemoteFetchStatus::Success);
    EXPECT_EQ(server.LastRequestLine(), "GET /config.json HTTP/1.1");
    EXPECT_FALSE(service->HasValue("Booster_Earn_Price")) << "fetched values wait for activation";
    EXPECT_TRUE(service->Activate());
    EXPECT_EQ(service->GetInt64("Booster_Earn_Price"), 70);
    EXPECT_EQ(service->GetBool("Is_Rate_Us_Enabled"), false);
    EXPECT_FALSE(service->Activate()) << "nothing new to activate";
    EXPECT_EQ(service->GetInt64("Booster_Earn_Price"), 70);
}

// Every case first activates 70 and then fails a second fetch, so the last check tells a kept
// value from a lost or overwritten one. The HTTP 500 body carries a price of 1, which would show
// up if the body of an error answer were used.
TEST_F(HttpRemoteConfigTest, FailedFetchesReportWhyAndKeepTheActiveValues) {
    struct Case {
        const char* name;
        Response response;
        const char* reason;
    };
    std::string huge = "{\"a\": \"" + std::string(100 * 1024, 'x') + "\"}";
    Response hugeUnannounced = Response::Json(huge);
    // Without a Content-Length the client cannot refuse up front, so the cap has to hold while the
    // body is arriving. The body is a little over 102,400 bytes against a cap of 65,536.
    hugeUnannounced.sendLength = false;
    const Case cases[] = {
        {"not found", Response::Json("{}", 404), "HTTP 404"},
        {"server error", Response::Json(R"({"Booster_Earn_Price": 1})", 500), "HTTP 500"},
        {"not JSON", Response::Json("<html>maintenance</html>"), "not JSON"},
        {"not an object", Response::Json("[70]"), "not a JSON object"},
        {"empty", Response::Json(""), "empty"},
        {"over the cap, announced", Response::Json(huge), "larger than 64 KiB"},
        {"over the cap, unannounced", hugeUnannounced, "larger than 64 KiB"},
        {"hang-up", Response::Silent(Response::Mode::HangUp), "request failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetResponse(Response::Json(R"({"Booster_Earn_Price": 70})"));
        auto service = Service(server.Url());
        ASSERT_TRUE(Fetch(*service));
        service->Activate();
        server.SetResponse(c.response);
        ASSERT_TRUE(Fetch(*service));
        EXPECT_EQ(service->LastFetchStatus(), RemoteFetchStatus::Failure);
        // The reason is matched as a substring, so the service may word the rest of the message
        // freely.
        EXPECT_NE(service->LastFailureReason().find(c.reason), std::string::npos) << service->LastFailureReason();
        EXPECT_FALSE(service->Activate());
        EXPECT_EQ(service->GetInt64("Booster_Earn_Price"), 70);
    }
}

TEST_F(HttpRemoteConfigTest, OnlyHttpsLeavesTheMachine) {
    std::string port = std::to_string(server.port());
    struct Case {
        std::string url;
        const char* reason;
    };
    // Several refused URLs carry the live server's port, so a request that slipped through would
    // be counted below. The host 127.0.0.1.example.invalid starts with the loopback address but is
    // another name, so comparing only a prefix would let it pass.
    const Case refused[] = {
        {"http://example.invalid/config.json", "not https"},
        {"ftp://127.0.0.1:" + port + "/config.json", "not https"},
        {"file:///etc/passwd", "not https"},
        {"gopher://127.0.0.1:" + port + "/", "not https"},
        {"http://127.0.0.1.example.invalid:" + port + "/", "not https"},
        {"no scheme at all", "not a valid URL"},
        {"", "not a valid URL"},
    };
    for (const Case& c : refused) {
        auto service = Service(c.url);
        ASSERT_TRUE(Fetch(*service)) << c.url;
        EXPECT_EQ(service->LastFetchStatus(), RemoteFetchStatus::Failure) << c.url;
        EXPECT_NE(service->LastFailureReason().find(c.reason), std::string::npos)
            << c.url << ": " << service->LastFailureReason();
    }
    EXPECT_EQ(server.Requests(), 0);

    server.SetResponse(Response::Json("{}"));
    // Plain http is accepted for these two loopback hosts, which is what lets the other tests use
    // the local server at all.
    for (std::string host : {"127.0.0.1", "localhost"}) {
        auto service = Service("http://" + host + ":" + port + "/config.json");
        ASSERT_TRUE(Fetch(*service));
        EXPECT_EQ(service->LastFetchStatus(), RemoteFetchStatus::Success) << host << ": " << service->LastFailureReason();
    }
}

TEST_F(HttpRemoteConfigTest, SilentServerTimesOut) {
    server.SetResponse(Response::Silent(Response::Mode::Hang));
    HttpFetchOptions quick;
    // The fetch should give up after about 300 ms; the 3 s bound below leaves room for a slow
    // machine and still shows that the option was applied.
    quick.totalTimeoutMs = 300;
    auto service = Service(server.Url(), quick);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Fetch(*service));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(service->LastFetchStatus(), RemoteFetchStatus::Failure);
    EXPECT_NE(service->LastFailureReason().find("request failed"), std::string::npos) << service->LastFailureReason();
}

TEST_F(HttpRemoteConfigTest, DestroyingTheServiceCancelsAPendingFetchWithoutCallingBack) {
    server.SetResponse(Response::Silent(Response::Mode::Hang));
    bool called = false;
    auto service = Service(server.Url());
    // Called directly instead of through the Fetch helper, which would keep pumping the queue
    // until its limit. The loop after it waits until the server has read the request, so the
    // service is destroyed with a fetch truly in progress.
    service->FetchAsync(0, [&] { called = true; });
    while (server.Requests() == 0) std::this_thread::sleep_for(1ms);
    auto start = std::chrono::steady_clock::now();
    service.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "quitting must not wait for the 10 s time-out";
    // Draining after the destruction would run a completion left behind in the queue, so the flag
    // covers late callbacks too.
    queue.Drain();
    EXPECT_FALSE(called);
}

TEST_F(HttpRemoteConfigTest, CacheExpirationDecidesWhetherTheNetworkIsAsked) {
    server.SetResponse(Response::Json(R"({"v": 1})"));
    auto service = Service(server.Url());
    ASSERT_TRUE(Fetch(*service));
    // With an hour's expiration the first fetch is still fresh: the completion runs and the status
    // is Success, yet the request count stays at 1.
    ASSERT_TRUE(Fetch(*service, 3600));
    EXPECT_EQ(server.Requests(), 1) << "a fresh cached fetch is reused";
    EXPECT_EQ(service->LastFetchStatus(), RemoteFetchStatus::Success);
    ASSERT_TRUE(Fetch(*service, 0));
    EXPECT_EQ(server.Requests(), 2) << "expiration 0 always asks";
}

TEST_F(HttpRemoteConfigTest, RequestsDuringAFetchCompleteWithIt) {
    server.SetResponse(Response::Json(R"({"v": 1})"));
    auto service = Service(server.Url());
    int completions = 0;
    service->FetchAsync(0, [&] { ++completions; });
    // The queue has not been drained since the first call, so this second request joins a fetch
    // that has not yet been reported. Both completions run for one request on the server.
    ASSERT_TRUE(Fetch(*service));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(server.Requests(), 1);
}

}  // namespace
}  // namespace km
