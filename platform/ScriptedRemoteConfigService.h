#pragma once
// A remote-configuration service that answers from a script instead of the network, for
// tests: each fetch takes the next scripted outcome (a document, a failure, or no answer at
// all). Documents go through the same parsing as the HTTP service, so a malformed one fails
// the fetch the same way. Completions are posted to the main-thread queue like real ones.

#include <deque>
#include <memory>
#include <string>

#include "platform/RemoteConfigServiceBase.h"

namespace km {

class MainThreadQueue;

struct ScriptedFetch {
    enum class Kind { Document, Failure, Never };
    Kind kind = Kind::Never;
    std::string text;  // the document, or the failure reason

    static ScriptedFetch Document(std::string json) { return {Kind::Document, std::move(json)}; }
    static ScriptedFetch Failure(std::string reason) { return {Kind::Failure, std::move(reason)}; }
    static ScriptedFetch Never() { return {Kind::Never, {}}; }
};

// Shared between a test and the service it hands over, so the test can still add outcomes and
// count fetches after the game owns the service.
struct RemoteConfigScript {
    std::deque<ScriptedFetch> outcomes;  // once used up, further fetches never answer
    int fetches = 0;  // fetches that reached the transport (not served from the cache)
};

class ScriptedRemoteConfigService final : public RemoteConfigServiceBase {
public:
    explicit ScriptedRemoteConfigService(std::shared_ptr<RemoteConfigScript> script);
    ScriptedRemoteConfigService(std::shared_ptr<RemoteConfigScript> script, MainThreadQueue& queue);

private:
    void StartFetch(Reporter report) override;
    std::shared_ptr<RemoteConfigScript> script_;
};

}  // namespace km
