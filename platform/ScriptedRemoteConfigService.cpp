/*
 * Supplies the transport for RemoteConfigServiceBase from a queue of outcomes, using up one per
 * fetch and reporting it before StartFetch returns.
 */
#include "platform/ScriptedRemoteConfigService.h"

#include <utility>

#include "platform/MainThreadQueue.h"

namespace km {

ScriptedRemoteConfigService::ScriptedRemoteConfigService(std::shared_ptr<RemoteConfigScript> script)
    : ScriptedRemoteConfigService(std::move(script), MainThreadQueue::Main()) {}

ScriptedRemoteConfigService::ScriptedRemoteConfigService(std::shared_ptr<RemoteConfigScript> script,
                                                         MainThreadQueue& queue)
    : RemoteConfigServiceBase(queue), script_(script ? std::move(script) : std::make_shared<RemoteConfigScript>()) {}

void ScriptedRemoteConfigService::StartFetch(Reporter report) {
    ++script_->fetches;
    // Without a report the base still counts the fetch as running, so later requests join it and
    // do not reach this method.
    if (script_->outcomes.empty()) return;  // no answer, ever
    ScriptedFetch next = std::move(script_->outcomes.front());
    script_->outcomes.pop_front();
    switch (next.kind) {
        case ScriptedFetch::Kind::Document: report(RemoteConfigDocument::Parse(next.text)); break;
        case ScriptedFetch::Kind::Failure: {
            RemoteConfigDocument::ParseResult failed;
            // The document stays unset, which is what marks a failure; an empty reason becomes
            // "unknown failure" in the base.
            failed.error = std::move(next.text);
            report(std::move(failed));
            break;
        }
        case ScriptedFetch::Kind::Never: break;
    }
}

}  // namespace km
