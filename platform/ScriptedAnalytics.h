#pragma once
// Scripted twins of the analytics services for tests: every call lands, in order, in one
// shared record, and the test decides when (and how) the dependency check and the social
// SDK's initialisation answer.

#include <memory>
#include <string>
#include <vector>

#include "platform/IAnalyticsService.h"

namespace km {

struct ScriptedAnalyticsRecord {
    struct Call {
        std::string service;  // "analytics", "attribution", "social", "game_analytics"
        std::string event;    // the event name, or "user_property", "init", "activate", ...
        AnalyticsParameters parameters;  // attribution values and user properties as text
    };
    std::vector<Call> calls;

    // The calls to one service, in order.
    std::vector<Call> Of(std::string_view service) const;
    // The event names sent to one service, in order (service calls such as "init" left out).
    std::vector<std::string> Events(std::string_view service) const;
};

struct ScriptedAnalyticsOptions {
    // Whether the dependency check answers during the call (on the caller's thread) or
    // waits for AnswerDependencies.
    bool answerAtOnce = true;
    DependencyStatus status = DependencyStatus::Available;
    // Whether the social SDK's initialisation completes during the call, and how.
    bool socialAnswersAtOnce = true;
    bool socialSucceeds = true;
};

class ScriptedAnalyticsControl {
public:
    std::shared_ptr<ScriptedAnalyticsRecord> record = std::make_shared<ScriptedAnalyticsRecord>();
    ScriptedAnalyticsOptions options;

    // Answers a waiting dependency check with `status`.
    void AnswerDependencies(DependencyStatus status);
    // Completes a waiting social initialisation.
    void AnswerSocial(bool succeeded);

    // Called by the services made below; a test does not call them.
    IAnalyticsService::DependencyCallback pendingCheck;
    std::function<void()> pendingSocial;
    bool socialInitialized = false;
};

// Services that record into `control`, which they share.
AnalyticsServices CreateScriptedAnalytics(std::shared_ptr<ScriptedAnalyticsControl> control);

}  // namespace km
