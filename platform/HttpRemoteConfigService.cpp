// The remote-configuration service over HTTP: one GET of a JSON object per fetch, run with
// libcurl on a worker thread so the frame loop never waits for the network. The outcome is
// parsed on the worker and handed to the main thread through the MainThreadQueue.

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/IRemoteConfigService.h"
#include "platform/MainThreadQueue.h"
#include "platform/RemoteConfigServiceBase.h"

#ifndef KETTLEMARK_REMOTE_CONFIG_URL
#define KETTLEMARK_REMOTE_CONFIG_URL ""
#endif

namespace km {
namespace {

// libcurl's global set-up has to be finished before the first handle is made. Each service
// constructor calls this on its way in, and call_once lets just the first of them do the work.
void EnsureCurlReady() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "[::1]" || host == "::1") return true;
    // 127.0.0.0/8, written as a dotted quad.
    if (host.substr(0, 4) != "127.") return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    return dots == 3;
}

// Checks the address before anything is sent. Empty: allowed.
std::string CheckUrl(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return "out of memory";
    std::string problem;
    // With flags of 0 libcurl does not guess: a text without a scheme, or an empty one, is refused
    // here instead of being completed to http.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        problem = "the endpoint '" + url + "' is not a valid URL";
    } else {
        char* scheme = nullptr;
        char* host = nullptr;
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(u, CURLUPART_HOST, &host, 0);
        std::string s = scheme ? scheme : "";
        std::string h = host ? host : "";
        if (s != "https" && !(s == "http" && IsLoopbackHost(h)))
            problem = "the endpoint '" + url + "' is not https (plain http is allowed to loopback only)";
        // Both texts were allocated by curl_url_get and belong to the caller; curl_free accepts
        // null for a part that was not filled in.
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(u);
    return problem;
}

// What one Get shares with its two callbacks. It lives on Get's stack and must outlast the curl
// handle that points at it.
struct Transfer {
    std::string body;
    size_t maxBytes = 0;
    // Tells a stop for size apart from other write errors, which libcurl reports with the same
    // code.
    bool overCap = false;
    const std::atomic<bool>* cancelled = nullptr;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Tested before appending, so the body never grows past the cap. With maxBytes at 65536, 65000
    // bytes held and 1000 arriving make 66000 and stop the transfer; exactly 65536 is still
    // accepted.
    if (t->body.size() + n > t->maxBytes) {
        t->overCap = true;
        return 0;  // makes curl stop with a write error
    }
    t->body.append(data, n);
    return n;
}

// A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which Get turns into its
// cancelled message. Relaxed order is enough because the flag guards no other data.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->cancelled->load(std::memory_order_relaxed) ? 1 : 0;
}

RemoteConfigDocument::ParseResult Fail(std::string why) {
    RemoteConfigDocument::ParseResult r;
    r.error = std::move(why);
    return r;
}

RemoteConfigDocument::ParseResult Get(const std::string& url, const HttpFetchOptions& options,
                                      const std::atomic<bool>& cancelled) {
    if (std::string problem = CheckUrl(url); !problem.empty()) return Fail(problem);

    CURL* curl = curl_easy_init();
    if (!curl) return Fail("libcurl could not start a transfer");
    Transfer t;
    t.maxBytes = options.maxBytes;
    t.cancelled = &cancelled;
    // Zeroed because a transfer can fail without libcurl writing a text; an empty first character
    // then selects curl_easy_strerror below.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // a redirect could leave https
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);        // required on worker threads
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    // Refuses a reply whose announced length is already too large. A reply that announces none is
    // caught by OnBody as it arrives.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Kettlemark");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // Progress calls are off by default; without this OnProgress would not run and a cancel would
    // have to wait for the time-out.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The handle borrows the header list without copying it, so the list can be freed only after
    // the transfer has ended.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    std::string cap = std::to_string(options.maxBytes / 1024) + " KiB";
    // Comes before the general failure test: a stop made by OnBody arrives as a plain write error
    // and would otherwise be logged as a failed request.
    if (t.overCap || code == CURLE_FILESIZE_EXCEEDED) return Fail("the document is larger than " + cap);
    if (code == CURLE_ABORTED_BY_CALLBACK) return Fail("the fetch was cancelled");
    if (code != CURLE_OK)
        return Fail(std::string("the request failed: ") + (errorText[0] ? errorText : curl_easy_strerror(code)));
    // Only a 200 is parsed. A redirect is not followed, so a 302 ends here as a failure, and so
    // does an empty 204.
    if (status != 200) return Fail("the server answered HTTP " + std::to_string(status));
    return RemoteConfigDocument::Parse(t.body, options.maxBytes);
}

class HttpRemoteConfigService final : public RemoteConfigServiceBase {
public:
    HttpRemoteConfigService(std::string url, HttpFetchOptions options, MainThreadQueue& queue)
        : RemoteConfigServiceBase(queue), url_(std::move(url)), options_(options) {
        EnsureCurlReady();
    }
    ~HttpRemoteConfigService() override {
        // The progress callback sees the flag within a fraction of a second, so quitting
        // during a slow fetch does not wait for its time-out.
        cancelled_->store(true);
        // Joining here ends the worker while the base class part still exists; destroying a
        // joinable std::thread would terminate the process.
        if (worker_.joinable()) worker_.join();
    }

private:
    void StartFetch(Reporter report) override {
        // The previous worker has reported already (fetches never overlap); it is at most
        // returning from its last line.
        if (worker_.joinable()) worker_.join();
        // The worker gets its own copies of the address and options and a share of the flag, so it
        // reads no member of this object. Get returns failures as results, so they reach report by
        // the same path as a parsed document.
        worker_ = std::thread([url = url_, options = options_, cancelled = cancelled_, report] {
            report(Get(url, options, *cancelled));
        });
    }

    std::string url_;
    HttpFetchOptions options_;
    // Set only by the destructor and never cleared, so one flag can serve every fetch of this
    // service.
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::thread worker_;
};

}  // namespace

std::unique_ptr<IRemoteConfigService> CreateHttpRemoteConfig(std::string url, HttpFetchOptions options,
                                                             MainThreadQueue& queue) {
    return std::make_unique<HttpRemoteConfigService>(std::move(url), options, queue);
}

std::unique_ptr<IRemoteConfigService> CreateHttpRemoteConfig(std::string url, HttpFetchOptions options) {
    return CreateHttpRemoteConfig(std::move(url), options, MainThreadQueue::Main());
}

std::string_view BuiltInRemoteConfigUrl() { return KETTLEMARK_REMOTE_CONFIG_URL; }

std::unique_ptr<IRemoteConfigService> CreateDefaultRemoteConfig() {
    std::string_view url = BuiltInRemoteConfigUrl();
    // Null tells the caller that the build has no endpoint; no service is made and no thread is
    // ever started.
    if (url.empty()) return nullptr;
    return CreateHttpRemoteConfig(std::string(url));
}

}  // namespace km
