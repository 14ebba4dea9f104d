#pragma once
// Whether the internet can be reached, by asking a well-known endpoint that answers 204 (no
// content). A check runs on a worker thread; its outcome reaches the listener on the main
// thread through a MainThreadQueue. A check asked for while one runs joins that one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace km {

class MainThreadQueue;

class IReachability {
public:
    using Listener = std::function<void(bool connected)>;
    virtual ~IReachability() = default;
    virtual void CheckNow() = 0;
    virtual void SetListener(Listener listener) = 0;
};

struct ReachabilityOptions {
    long connectTimeoutMs = 3000;
    long totalTimeoutMs = 5000;
};

// The endpoint must be https (plain http only to loopback, for tests).
std::unique_ptr<IReachability> CreateHttpReachability(std::string url, ReachabilityOptions options,
                                                      MainThreadQueue& queue);
// The build setting KETTLEMARK_REACHABILITY_URL; empty: the game needs no network (its
// videos are built in), so every check reports connected at once.
std::string_view BuiltInReachabilityUrl();
std::unique_ptr<IReachability> CreateDefaultReachability();

// Reports whatever the test sets, when the test says so.
class ScriptedReachability : public IReachability {
public:
    bool connected = true;
    bool answerAtOnce = true;  // false: checks wait for Answer()
    int checks = 0;

    void CheckNow() override;
    void SetListener(Listener listener) override { listener_ = std::move(listener); }
    void Answer();

private:
    Listener listener_;
};

}  // namespace km
