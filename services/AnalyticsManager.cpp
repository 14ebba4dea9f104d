#include "services/AnalyticsManager.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "core/GameManager.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace km {

KM_REGISTER_COMPONENT(AnalyticsManager);

void AnalyticsManager::Awake() {
    if (AnalyticsManager* existing = Instance(); existing && existing != this) {
        gameObject()->scene().Destroy(gameObject());
        return;
    }
    gameObject()->SetPersistent(true);
    instance_ = Ref<AnalyticsManager>(this);
}

std::filesystem::path AnalyticsManager::JournalPath() const {
    std::filesystem::path folder = Application::persistentDataPath();
    if (folder.empty()) folder = Application::DefaultPersistentDataPath();
    return folder / kJournalFileName;
}

void AnalyticsManager::Start() {
    if (Instance() != this) return;
    // The journal is the service: it is available when it can be opened for appending.
    std::filesystem::path journal = JournalPath();
    std::error_code ec;
    std::filesystem::create_directories(journal.parent_path(), ec);
    std::ofstream probe(journal, std::ios::app | std::ios::binary);
    if (probe) {
        analyticsInitialized_ = true;
        Log::Info("analytics: journal " + journal.string());
    } else {
        analyticsInitializedError_ = true;
        Log::Warning("analytics: cannot write " + journal.string() + "; analytics stays off for this run");
    }
    Tasks::Start(PropertiesLoop(), this);
}

Task AnalyticsManager::PropertiesLoop() {
    for (;;) {
        co_await WaitRealSeconds{kPropertiesPeriod};
        if (analyticsInitialized_ && forceUpdateProperties) {
            forceUpdateProperties = false;
            UpdateProperties();
        }
    }
}

void AnalyticsManager::UpdateProperties() {
    if (!analyticsInitialized_) return;
    nlohmann::json properties = nlohmann::json::object();
    if (GameManager* gm = GameManager::Instance()) {
        properties["user_level"] = std::to_string(gm->Level());
        properties["play_count"] = std::to_string(gm->Session());
        properties["hc_count"] = std::to_string(gm->Diamonds());
    }
    if (properties.empty()) return;
    nlohmann::json line = {{"time", Clock::Now().ToInvariantText()}, {"user_properties", properties}};
    AppendToJournal(line.dump());
}

bool AnalyticsManager::AppendToJournal(std::string_view line) {
    std::ofstream out(JournalPath(), std::ios::app | std::ios::binary);
    out << line << '\n';
    out.flush();
    if (out) return true;
    Log::Warning("analytics: could not append to " + JournalPath().string());
    return false;
}

}  // namespace km
