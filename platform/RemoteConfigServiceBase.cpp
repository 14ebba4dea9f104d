/*
 * Runs the life of a fetched document: FetchAsync queues the completion and starts, joins or skips
 * a fetch, a Reporter posts the outcome to the queue, and Core::Finish stores it and runs the
 * completions. A new document stays apart in fetched until Activate moves it into active, which is
 * what the getters read. Values therefore change only when the caller chooses.
 */
#include "platform/RemoteConfigServiceBase.h"

#include <utility>

#include "platform/MainThreadQueue.h"

namespace km {

// Main-thread state. Posted completions hold it weakly, so they do nothing once the service
// has been destroyed.
struct RemoteConfigServiceBase::Core {
    using Clock = std::chrono::steady_clock;

    RemoteFetchStatus status = RemoteFetchStatus::Pending;
    std::string failureReason;
    std::optional<RemoteConfigDocument> fetched;  // waiting for Activate
    RemoteConfigDocument active;
    std::optional<Clock::time_point> lastSuccess;
    bool fetching = false;
    std::vector<std::function<void()>> waiting;

    // The state is settled before the completions run, so one of them may call Activate or start
    // another fetch. A failure leaves fetched, active and lastSuccess as they were, so earlier
    // values stay usable.
    void Finish(RemoteConfigDocument::ParseResult outcome) {
        fetching = false;
        if (outcome.document) {
            fetched = std::move(outcome.document);
            status = RemoteFetchStatus::Success;
            failureReason.clear();
            lastSuccess = Clock::now();
        } else {
            status = RemoteFetchStatus::Failure;
            failureReason = outcome.error.empty() ? std::string("unknown failure") : std::move(outcome.error);
        }
        RunWaiting();
    }
    void RunWaiting() {
        std::vector<std::function<void()>> callbacks;
        // Swapping the list out first lets a completion call FetchAsync, which appends to waiting,
        // without disturbing this loop.
        callbacks.swap(waiting);
        for (auto& cb : callbacks)
            if (cb) cb();
    }
};

void RemoteConfigServiceBase::Reporter::operator()(RemoteConfigDocument::ParseResult outcome) const {
    queue_->Post([core = core_, outcome = std::move(outcome)]() mutable {
        // The locked pointer also keeps Core alive until Finish returns, even if a completion
        // destroys the service.
        if (auto alive = core.lock()) alive->Finish(std::move(outcome));
    });
}

RemoteConfigServiceBase::RemoteConfigServiceBase(MainThreadQueue& queue)
    : queue_(queue), core_(std::make_shared<Core>()) {}

RemoteConfigServiceBase::~RemoteConfigServiceBase() = default;

void RemoteConfigServiceBase::FetchAsync(double cacheExpirationSeconds, std::function<void()> onComplete) {
    Core& core = *core_;
    // Queued before the test below, so a request made during a fetch completes with that fetch.
    core.waiting.push_back(std::move(onComplete));
    if (core.fetching) return;
    // With 3600, a success 600 seconds ago is fresh enough and no fetch starts. Zero or a negative
    // value skips the cache.
    if (cacheExpirationSeconds > 0 && core.lastSuccess &&
        Core::Clock::now() - *core.lastSuccess < std::chrono::duration<double>(cacheExpirationSeconds)) {
        // Fresh enough: the cached values stand and the completion still arrives asynchronously.
        core.status = RemoteFetchStatus::Success;
        // A failed fetch may have come after the cached success; its reason is dropped along with
        // its status.
        core.failureReason.clear();
        queue_.Post([weak = std::weak_ptr<Core>(core_)] {
            if (auto alive = weak.lock()) alive->RunWaiting();
        });
        return;
    }
    // Set before StartFetch, since a transport may report before that call returns.
    core.fetching = true;
    core.status = RemoteFetchStatus::Pending;
    core.failureReason.clear();
    StartFetch(Reporter(queue_, core_));
}

RemoteFetchStatus RemoteConfigServiceBase::LastFetchStatus() const { return core_->status; }

std::string RemoteConfigServiceBase::LastFailureReason() const {
    return core_->status == RemoteFetchStatus::Failure ? core_->failureReason : std::string();
}

bool RemoteConfigServiceBase::Activate() {
    if (!core_->fetched) return false;
    core_->active = std::move(*core_->fetched);
    // A moved-from optional still holds a value, so without the reset a second Activate would
    // replace the active values with the moved-from remains.
    core_->fetched.reset();
    return true;
}

bool RemoteConfigServiceBase::HasValue(std::string_view key) const { return core_->active.Has(key); }
std::optional<int64_t> RemoteConfigServiceBase::GetInt64(std::string_view key) const {
    return core_->active.GetInt64(key);
}
std::optional<double> RemoteConfigServiceBase::GetDouble(std::string_view key) const {
    return core_->active.GetDouble(key);
}
std::optional<bool> RemoteConfigServiceBase::GetBool(std::string_view key) const { return core_->active.GetBool(key); }
std::optional<std::string> RemoteConfigServiceBase::GetString(std::string_view key) const {
    return core_->active.GetString(key);
}
std::string RemoteConfigServiceBase::Describe(std::string_view key) const { return core_->active.Describe(key); }

}  // namespace km
