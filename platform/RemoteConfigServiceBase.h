#pragma once
// What every remote-configuration service shares: the fetched and the active document, the
// last-fetch status, the cache expiration, and the hand-over of a finished fetch to the main
// thread. An implementation only supplies the transport (StartFetch).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/IRemoteConfigService.h"
#include "platform/RemoteConfigDocument.h"

namespace km {

class MainThreadQueue;

class RemoteConfigServiceBase : public IRemoteConfigService {
public:
    ~RemoteConfigServiceBase() override;

    void FetchAsync(double cacheExpirationSeconds, std::function<void()> onComplete) final;
    RemoteFetchStatus LastFetchStatus() const final;
    std::string LastFailureReason() const final;
    bool Activate() final;

    bool HasValue(std::string_view key) const final;
    std::optional<int64_t> GetInt64(std::string_view key) const final;
    std::optional<double> GetDouble(std::string_view key) const final;
    std::optional<bool> GetBool(std::string_view key) const final;
    std::optional<std::string> GetString(std::string_view key) const final;
    std::string Describe(std::string_view key) const final;

protected:
    struct Core;
    // How a transport reports the end of its fetch. Callable from any thread, at most once;
    // the outcome reaches the service on the main thread, or nowhere if the service is gone.
    class Reporter {
    public:
        void operator()(RemoteConfigDocument::ParseResult outcome) const;

    private:
        friend class RemoteConfigServiceBase;
        Reporter(MainThreadQueue& queue, std::weak_ptr<Core> core) : queue_(&queue), core_(std::move(core)) {}
        MainThreadQueue* queue_;
        std::weak_ptr<Core> core_;
    };

    explicit RemoteConfigServiceBase(MainThreadQueue& queue);
    // Starts one fetch. Never called while the previous one is still running: requests made
    // meanwhile wait for the running fetch and complete with it.
    virtual void StartFetch(Reporter report) = 0;

private:
    MainThreadQueue& queue_;
    std::shared_ptr<Core> core_;
};

}  // namespace km
