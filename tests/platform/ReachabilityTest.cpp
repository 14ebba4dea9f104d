/*
 * Checks how the HTTP reachability service turns the outcome of one request into connected or not
 * connected. CheckOnce builds a service with its own queue, starts a check and drains until the
 * listener is called or ten seconds pass. The local server plays the good, wrong, silent and
 * vanished endpoints. The last two tests build the service themselves, because they need control
 * over its lifetime or its kind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "LoopbackHttpServer.h"
#include "platform/MainThreadQueue.h"
#include "platform/Reachability.h"

namespace km {
namespace {

using Server = test::LoopbackHttpServer;

// Runs one check against `url` and waits (draining our own queue, as the frame loop would)
// for its outcome.
std::optional<bool> CheckOnce(const std::string& url, ReachabilityOptions options = {}) {
    // Declared before the service, so it outlives it when the function returns.
    MainThreadQueue queue;
    auto reachability = CreateHttpReachability(url, options, queue);
    std::optional<bool> outcome;
    reachability->SetListener([&](bool connected) { outcome = connected; });
    reachability->CheckNow();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!outcome && std::chrono::steady_clock::now() < deadline) {
        queue.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Still empty if no outcome came in time. An empty optional is not equal to false, so
    // comparing with false also proves that the listener was called.
    return outcome;
}

TEST(Reachability, OnlyA204CountsAsConnected) {
    Server server;
    struct Case {
        const char* name;
        Server::Response response;
        bool connected;
    };
    // The 200 page is the case that matters most: a captive portal answers a request successfully
    // without giving access to the network behind it.
    const Case cases[] = {
        {"no content", Server::Response::Json("", 204), true},
        {"a portal's page", Server::Response::Json("<html>sign in</html>", 200), false},
        {"server error", Server::Response::Json("", 503), false},
        {"hung up", Server::Response::Silent(Server::Response::Mode::HangUp), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetResponse(c.response);
        EXPECT_EQ(CheckOnce(server.Url("/generate_204")), c.connected);
    }
    EXPECT_NE(server.LastRequestLine().find("GET /generate_204"), std::string::npos);
}

TEST(Reachability, RefusedAndTimedOutAreNotConnected) {
    std::string closedUrl;
    {
        Server gone;
        // The address is kept while the server is destroyed at the end of the block, so nothing
        // listens on that port any more and the connection is refused.
        closedUrl = gone.Url("/generate_204");
    }
    EXPECT_EQ(CheckOnce(closedUrl), false) << "connection refused";

    Server slow;
    slow.SetResponse(Server::Response::Silent(Server::Response::Mode::Hang));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CheckOnce(slow.Url("/generate_204"), {200, 400}), false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "the time-out holds";
}

TEST(Reachability, PlainHttpElsewhereIsRefusedWithoutARequest) {
    EXPECT_EQ(CheckOnce("http://example.invalid/generate_204"), false);
}

TEST(Reachability, DestroyedDuringACheckReportsNothing) {
    Server slow;
    slow.SetResponse(Server::Response::Silent(Server::Response::Mode::Hang));
    MainThreadQueue queue;
    bool heard = false;
    {
        auto reachability = CreateHttpReachability(slow.Url("/generate_204"), {2000, 3000}, queue);
        reachability->SetListener([&](bool) { heard = true; });
        reachability->CheckNow();
        // Gives the check time to get under way, so that leaving the block destroys the service in
        // the middle of it. The server never answers, so no real outcome can arrive first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    queue.Drain();
    EXPECT_FALSE(heard);
}

TEST(Reachability, WithoutAnEndpointTheBuiltInCheckReportsConnected) {
    if (!BuiltInReachabilityUrl().empty()) GTEST_SKIP() << "this build has an endpoint";
    auto reachability = CreateDefaultReachability();
    std::optional<bool> outcome;
    reachability->SetListener([&](bool connected) { outcome = connected; });
    reachability->CheckNow();
    // No queue is drained here, so the outcome has to reach the listener before CheckNow returns.
    EXPECT_EQ(outcome, true);
}

}  // namespace
}  // namespace km
