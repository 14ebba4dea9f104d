// This platform's analytics, attribution, social and game-analytics services: each writes
// what it is asked to send as a line of the shared event journal.

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "engine/Log.h"
#include "platform/EventJournal.h"
#include "platform/IAnalyticsService.h"

namespace km {
namespace {

nlohmann::json ToJson(const AnalyticsParameters& parameters) {
    // An array keeps the order the parameters were given in.
    nlohmann::json out = nlohmann::json::array();
    for (const AnalyticsParameter& p : parameters)
        std::visit(
            [&](const auto& v) {
                out.push_back({{"name", p.name}, {"value", v}});
            },
            p.value);
    return out;
}

class JournalAnalyticsService final : public IAnalyticsService {
public:
    explicit JournalAnalyticsService(std::shared_ptr<EventJournal> journal)
        : journal_(std::move(journal)) {}

    // The journal's folder is the only dependency. The check makes no file and answers at
    // once, on the calling thread.
    void CheckAndFixDependenciesAsync(DependencyCallback done) override {
        std::string why;
        const bool usable = journal_->FolderUsable(why);
        if (!usable) Log::Warning("analytics: " + why);
        if (done) done(usable ? DependencyStatus::Available : DependencyStatus::Unavailable);
    }
    void TakeDefaultInstance() override {}
    void LogEvent(std::string_view name, const AnalyticsParameters& parameters) override {
        journal_->Append("analytics", name, ToJson(parameters));
    }
    void SetUserProperty(std::string_view name, std::string_view value) override {
        journal_->Append("analytics", "user_property", {{"name", name}, {"value", value}});
    }

private:
    std::shared_ptr<EventJournal> journal_;
};

class JournalAttributionService final : public IAttributionService {
public:
    explicit JournalAttributionService(std::shared_ptr<EventJournal> journal)
        : journal_(std::move(journal)) {}

    void SetDeveloperKey(std::string_view key) override { keySet_ = !key.empty(); }
    // The key identifies the app to the service; the journal only notes that one was given.
    void Init(std::string_view key, std::string_view callbackObject) override {
        journal_->Append(
            "attribution", "init",
            {{"developer_key_set", keySet_ && !key.empty()}, {"callback_object", callbackObject}});
    }
    void TrackEvent(std::string_view name, const TextMap& values) override {
        nlohmann::json map = nlohmann::json::object();
        for (const auto& [k, v] : values) map[k] = v;
        journal_->Append("attribution", name, map);
    }

private:
    std::shared_ptr<EventJournal> journal_;
    bool keySet_ = false;
};

class JournalSocialService final : public ISocialService {
public:
    explicit JournalSocialService(std::shared_ptr<EventJournal> journal)
        : journal_(std::move(journal)) {}

    bool IsInitialized() const override { return initialized_; }
    // Nothing to reach: the start succeeds at once.
    void Init(std::function<void()> done, std::function<void(bool)>) override {
        initialized_ = true;
        if (done) done();
    }
    void ActivateApp() override {
        journal_->Append("social", "activate_app", nlohmann::json::object());
    }
    void LogAppEvent(std::string_view name) override {
        journal_->Append("social", name, nlohmann::json::object());
    }

private:
    std::shared_ptr<EventJournal> journal_;
    bool initialized_ = false;
};

class JournalGameAnalytics final : public IGameAnalyticsService {
public:
    explicit JournalGameAnalytics(std::shared_ptr<EventJournal> journal)
        : journal_(std::move(journal)) {}
    void Initialize() override {
        journal_->Append("game_analytics", "init", nlohmann::json::object());
    }

private:
    std::shared_ptr<EventJournal> journal_;
};

// One journal per folder while any service writes to it: the analytics and the social
// managers make their services apart, and one journal between them reports a failure once
// and trusts the lines it wrote itself. Main thread only, as the journal is.
std::shared_ptr<EventJournal> SharedJournal(const std::string& folder) {
    static std::map<std::string, std::weak_ptr<EventJournal>> journals;
    std::weak_ptr<EventJournal>& slot = journals[folder];
    std::shared_ptr<EventJournal> journal = slot.lock();
    if (!journal) {
        journal = std::make_shared<EventJournal>(folder);
        slot = journal;
    }
    return journal;
}

}  // namespace

AnalyticsServices CreateJournalAnalytics(const std::string& folder) {
    std::shared_ptr<EventJournal> journal = SharedJournal(folder);
    AnalyticsServices s;
    s.analytics = std::make_unique<JournalAnalyticsService>(journal);
    s.attribution = std::make_unique<JournalAttributionService>(journal);
    s.social = std::make_unique<JournalSocialService>(journal);
    s.gameAnalytics = std::make_unique<JournalGameAnalytics>(journal);
    return s;
}

std::string_view BuiltInAttributionDevKey() {
    return KETTLEMARK_ATTRIBUTION_DEV_KEY;
}

}  // namespace km
