#pragma once
// Owns the analytics side of the game: whether the analytics service came up (the flags the
// remote configuration waits for), and the player's user properties, resent at most every
// 3 seconds when something marked them stale. No gameplay events are reported so far.
//
// The analytics service on this platform is an append-only journal of JSON lines in the save
// folder; it counts as available once that folder is writable. One instance per run: it lives
// across scene loads and a second copy destroys itself.

#include <atomic>
#include <filesystem>
#include <string_view>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"
#include "engine/Tasks.h"

namespace km {

class AnalyticsManager : public Component {
public:
    KM_COMPONENT(AnalyticsManager)

    static constexpr std::string_view kJournalFileName = "analytics.jsonl";
    static constexpr float kPropertiesPeriod = 3.0f;  // seconds of real time

    static AnalyticsManager* Instance() { return instance_.Get(); }

    // Raised by whatever changes a user property (level, launches, diamonds, videos watched);
    // cleared when the properties are sent.
    static inline bool forceUpdateProperties = false;

    bool isAnalyticsInitialized() const { return analyticsInitialized_; }
    bool isAnalyticsInitializedError() const { return analyticsInitializedError_; }

    // Sends "user_level", "play_count" and "hc_count" (when the game state exists) as one
    // journal line; nothing before the service is available.
    void UpdateProperties();

    std::filesystem::path JournalPath() const;

    void Awake() override;
    void Start() override;

private:
    Task PropertiesLoop();
    bool AppendToJournal(std::string_view line);

    static inline Ref<AnalyticsManager> instance_;
    // Atomic so that an availability check completing on a service's own thread may set
    // them; the main thread only reads them.
    std::atomic<bool> analyticsInitialized_{false};
    std::atomic<bool> analyticsInitializedError_{false};
};

}  // namespace km
