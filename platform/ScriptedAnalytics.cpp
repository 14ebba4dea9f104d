/*
 * Implements four analytics services that write to one shared control instead of sending anything.
 * Each call appends a service name, an event name and parameters to the control's record, so the
 * order across services is kept. The dependency check and the social start-up can also leave their
 * callbacks in the control, where AnswerDependencies and AnswerSocial pick them up. Of and Events
 * then filter the record by service.
 */
#include "platform/ScriptedAnalytics.h"

#include <utility>

namespace km {
namespace {

using Call = ScriptedAnalyticsRecord::Call;

class ScriptedAnalyticsService final : public IAnalyticsService {
public:
    explicit ScriptedAnalyticsService(std::shared_ptr<ScriptedAnalyticsControl> c)
        : c_(std::move(c)) {}
    void CheckAndFixDependenciesAsync(DependencyCallback done) override {
        // Recorded before the answer, so calls made from inside the callback land after this
        // entry.
        c_->record->calls.push_back({"analytics", "check_dependencies", {}});
        if (c_->options.answerAtOnce) {
            if (done) done(c_->options.status);
        } else {
            // One slot holds the waiting callback: a second check made before the answer replaces
            // the first.
            c_->pendingCheck = std::move(done);
        }
    }
    void TakeDefaultInstance() override {
        c_->record->calls.push_back({"analytics", "default_instance", {}});
    }
    void LogEvent(std::string_view name, const AnalyticsParameters& parameters) override {
        c_->record->calls.push_back({"analytics", std::string(name), parameters});
    }
    // The property becomes a single parameter, its name paired with its value, under the fixed
    // event name "user_property".
    void SetUserProperty(std::string_view name, std::string_view value) override {
        c_->record->calls.push_back(
            {"analytics", "user_property", {{std::string(name), std::string(value)}}});
    }

private:
    std::shared_ptr<ScriptedAnalyticsControl> c_;
};

class ScriptedAttributionService final : public IAttributionService {
public:
    explicit ScriptedAttributionService(std::shared_ptr<ScriptedAnalyticsControl> c)
        : c_(std::move(c)) {}
    void SetDeveloperKey(std::string_view key) override {
        c_->record->calls.push_back(
            {"attribution", "set_developer_key", {{"key", std::string(key)}}});
    }
    void Init(std::string_view key, std::string_view callbackObject) override {
        c_->record->calls.push_back(
            {"attribution",
             "init",
             {{"key", std::string(key)}, {"callback_object", std::string(callbackObject)}}});
    }
    void TrackEvent(std::string_view name, const TextMap& values) override {
        AnalyticsParameters p;
        // Parameters follow the iteration order of the map.
        for (const auto& [k, v] : values) p.push_back({k, v});
        c_->record->calls.push_back({"attribution", std::string(name), std::move(p)});
    }

private:
    std::shared_ptr<ScriptedAnalyticsControl> c_;
};

class ScriptedSocialService final : public ISocialService {
public:
    explicit ScriptedSocialService(std::shared_ptr<ScriptedAnalyticsControl> c)
        : c_(std::move(c)) {}
    bool IsInitialized() const override { return c_->socialInitialized; }
    // The second callback is ignored; only the completion is kept.
    void Init(std::function<void()> done, std::function<void(bool)>) override {
        c_->record->calls.push_back({"social", "init", {}});
        // Stored before the line below, because AnswerSocial takes the completion from this slot
        // even when it answers at once.
        c_->pendingSocial = std::move(done);
        if (c_->options.socialAnswersAtOnce) c_->AnswerSocial(c_->options.socialSucceeds);
    }
    void ActivateApp() override { c_->record->calls.push_back({"social", "activate_app", {}}); }
    void LogAppEvent(std::string_view name) override {
        c_->record->calls.push_back({"social", std::string(name), {}});
    }

private:
    std::shared_ptr<ScriptedAnalyticsControl> c_;
};

class ScriptedGameAnalytics final : public IGameAnalyticsService {
public:
    explicit ScriptedGameAnalytics(std::shared_ptr<ScriptedAnalyticsControl> c)
        : c_(std::move(c)) {}
    void Initialize() override { c_->record->calls.push_back({"game_analytics", "init", {}}); }

private:
    std::shared_ptr<ScriptedAnalyticsControl> c_;
};

// Matches by event name alone, whatever the service. An app event logged as "init" would therefore
// be missing from Events, though Of still returns it.
bool IsServiceCall(std::string_view event) {
    return event == "check_dependencies" || event == "default_instance" || event == "init" ||
           event == "set_developer_key" || event == "activate_app" || event == "user_property";
}

}  // namespace

std::vector<Call> ScriptedAnalyticsRecord::Of(std::string_view service) const {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.service == service) out.push_back(c);
    return out;
}

// After "default_instance", "user_property" and "level_start" on one service, the result holds
// just "level_start".
std::vector<std::string> ScriptedAnalyticsRecord::Events(std::string_view service) const {
    std::vector<std::string> out;
    for (const Call& c : calls)
        if (c.service == service && !IsServiceCall(c.event)) out.push_back(c.event);
    return out;
}

void ScriptedAnalyticsControl::AnswerDependencies(DependencyStatus status) {
    // The slot is emptied before the callback runs, so a new check started inside it can wait
    // there without being wiped. Answering again with nothing waiting does nothing.
    if (auto done = std::exchange(pendingCheck, nullptr)) done(status);
}

void ScriptedAnalyticsControl::AnswerSocial(bool succeeded) {
    // Set first so that the completion can read the outcome through IsInitialized. The completion
    // runs on failure too and gets no argument telling it so. The flag changes even when no
    // completion is waiting.
    socialInitialized = succeeded;
    if (auto done = std::exchange(pendingSocial, nullptr)) done();
}

// Each service holds a share of the control, which keeps it alive as long as any of them. The
// control and its record must not be null, since the services use both unchecked.
AnalyticsServices CreateScriptedAnalytics(std::shared_ptr<ScriptedAnalyticsControl> control) {
    AnalyticsServices s;
    s.analytics = std::make_unique<ScriptedAnalyticsService>(control);
    s.attribution = std::make_unique<ScriptedAttributionService>(control);
    s.social = std::make_unique<ScriptedSocialService>(control);
    s.gameAnalytics = std::make_unique<ScriptedGameAnalytics>(control);
    return s;
}

}  // namespace km
