#pragma once
// The remote-configuration service the game's tuning values come from: an asynchronous fetch
// whose completion runs on the main thread, a last-fetch status, an activation that makes the
// fetched values current, and typed readings per key that fail instead of guessing.
//
// Implementations: CreateHttpRemoteConfig (a JSON document over HTTPS) and
// ScriptedRemoteConfigService (tests). CreateDefaultRemoteConfig picks the build's endpoint.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace km {

enum class RemoteFetchStatus {
    Pending,  // no fetch has finished yet, or one is running
    Success,
    Failure,
};

class IRemoteConfigService {
public:
    virtual ~IRemoteConfigService() = default;

    // Starts a fetch. A successful fetch younger than cacheExpirationSeconds is reused instead
    // (0: always fetch afresh). onComplete runs once on the main thread when the fetch ends,
    // whatever its outcome; a fetch that never ends never calls it.
    virtual void FetchAsync(double cacheExpirationSeconds, std::function<void()> onComplete) = 0;
    virtual RemoteFetchStatus LastFetchStatus() const = 0;
    // Why the last fetch failed, for the log; empty unless the status is Failure.
    virtual std::string LastFailureReason() const = 0;
    // Makes the values of the last successful fetch the ones the readings return. False when
    // there is nothing newer to activate.
    virtual bool Activate() = 0;

    // Readings of the active values. A missing key, or a value of another kind, gives nothing.
    virtual bool HasValue(std::string_view key) const = 0;
    virtual std::optional<int64_t> GetInt64(std::string_view key) const = 0;  // whole numbers only
    virtual std::optional<double> GetDouble(std::string_view key) const = 0;
    virtual std::optional<bool> GetBool(std::string_view key) const = 0;
    virtual std::optional<std::string> GetString(std::string_view key) const = 0;
    // The active value under key as a short text for log lines ("text \"abc\"", "missing").
    virtual std::string Describe(std::string_view key) const = 0;
};

class MainThreadQueue;

struct HttpFetchOptions {
    long connectTimeoutMs = 5'000;
    long totalTimeoutMs = 10'000;
    size_t maxBytes = 64 * 1024;
};

// GET of `url` with libcurl on a worker thread; the completion is posted to `queue`. Only
// https URLs are fetched, and http ones whose host is the loopback interface (tests).
std::unique_ptr<IRemoteConfigService> CreateHttpRemoteConfig(std::string url, HttpFetchOptions options = {});
std::unique_ptr<IRemoteConfigService> CreateHttpRemoteConfig(std::string url, HttpFetchOptions options,
                                                             MainThreadQueue& queue);

// The endpoint this build was configured with (KETTLEMARK_REMOTE_CONFIG_URL); empty when none.
std::string_view BuiltInRemoteConfigUrl();
// The HTTP service for the built-in endpoint, or nullptr when the build has none (offline).
std::unique_ptr<IRemoteConfigService> CreateDefaultRemoteConfig();

}  // namespace km
