/*
 * Finds out whether the network answers by making one small HTTP request per check on a worker
 * thread. CheckNow starts the worker, Check does the blocking transfer, and the result travels
 * through the MainThreadQueue to the listener. The running flag and the listener are touched on
 * the main thread only; the cancel flag is the state both threads use. Builds without an endpoint
 * get a variant that answers at once, and tests get a scripted one.
 */
#include "platform/Reachability.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/Log.h"
#include "platform/MainThreadQueue.h"

#ifndef KETTLEMARK_REACHABILITY_URL
#define KETTLEMARK_REACHABILITY_URL ""
#endif

namespace km {
namespace {

// Claims every byte as handled, since a smaller count would abort the transfer. Without a write
// callback libcurl would print the body to standard output.
size_t DropBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load(std::memory_order_relaxed) ? 1 : 0;
}

bool IsLoopbackUrl(std::string_view url) {
    for (std::string_view prefix : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:",
                                    "http://localhost/", "http://[::1]:", "http://[::1]/"})
        if (url.substr(0, prefix.size()) == prefix) return true;
    return false;
}

// One GET; connected only for a 204, which a captive portal or a proxy page never answers.
bool Check(const std::string& url, const ReachabilityOptions& options,
           const std::atomic<bool>& cancelled) {
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A portal's redirect stays a 3xx answer and so counts as not connected.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Kettlemark");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DropBody);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancelled));
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // Time-outs, cancelled transfers and other statuses all become false; a login page served with
    // 200 is one example.
    return code == CURLE_OK && status == 204;
}

class HttpReachability final : public IReachability {
public:
    HttpReachability(std::string url, ReachabilityOptions options, MainThreadQueue& queue)
        : url_(std::move(url)), options_(options), queue_(queue) {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        if (url_.substr(0, 8) != "https://" && !IsLoopbackUrl(url_)) {
            Log::Warning("reachability: the endpoint '" + url_ +
                         "' is not https (plain http is allowed to loopback only); every check "
                         "reports no connection");
            refused_ = true;
        }
    }
    ~HttpReachability() override {
        cancelled_->store(true);
        *alive_ = false;
        if (worker_.joinable()) worker_.join();
    }

    void SetListener(Listener listener) override { listener_ = std::move(listener); }

    void CheckNow() override {
        // A call during a running check is dropped; the outcome already on its way serves both.
        if (running_) return;
        // This answer reaches the listener inside CheckNow, while a real check reports later, from
        // a Drain.
        if (refused_) {
            Report(false);
            return;
        }
        running_ = true;
        // A finished std::thread stays joinable, and assigning over it would terminate the
        // process.
        if (worker_.joinable()) worker_.join();  // it has posted its outcome already
        std::weak_ptr<bool> alive = alive_;
        worker_ =
            std::thread([this, alive, url = url_, options = options_, cancelled = cancelled_] {
                const bool connected = Check(url, options, *cancelled);
                // The closure may run after this object is gone, so it carries a weak reference to
                // test before touching any member. That test holds only if destruction and Drain
                // happen on the same thread.
                queue_.Post([this, alive, connected] {
                    if (alive.expired()) return;
                    // Cleared before reporting, so that the listener may call CheckNow again from
                    // its callback.
                    running_ = false;
                    Report(connected);
                });
            });
    }

private:
    void Report(bool connected) {
        if (listener_) listener_(connected);
    }

    std::string url_;
    ReachabilityOptions options_;
    MainThreadQueue& queue_;
    Listener listener_;
    bool refused_ = false;
    bool running_ = false;  // main thread only
    // This object is the sole owner, so the weak references in queued closures expire when it is
    // destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::thread worker_;
};

// Makes no request and always reports connected, so a build without an endpoint is never held up
// by the check.
class OfflineReachability final : public IReachability {
public:
    void CheckNow() override {
        if (listener_) listener_(true);
    }
    void SetListener(Listener listener) override { listener_ = std::move(listener); }

private:
    Listener listener_;
};

}  // namespace

std::unique_ptr<IReachability> CreateHttpReachability(std::string url, ReachabilityOptions options,
                                                      MainThreadQueue& queue) {
    return std::make_unique<HttpReachability>(std::move(url), options, queue);
}

std::string_view BuiltInReachabilityUrl() {
    return KETTLEMARK_REACHABILITY_URL;
}

std::unique_ptr<IReachability> CreateDefaultReachability() {
    std::string_view url = BuiltInReachabilityUrl();
    if (url.empty()) return std::make_unique<OfflineReachability>();
    return CreateHttpReachability(std::string(url), {}, MainThreadQueue::Main());
}

void ScriptedReachability::CheckNow() {
    ++checks;
    // When answerAtOnce is false the check stays open until the test calls Answer itself.
    if (answerAtOnce) Answer();
}

void ScriptedReachability::Answer() {
    if (listener_) listener_(connected);
}

}  // namespace km
