#pragma once
// Brings the player back with three local reminders, one, three and seven days after each
// start, their calls to arms in a random order. Every start cancels the previous three and
// schedules new ones, so someone who plays daily never sees one. A launch opened from one of
// them is reported to analytics ten seconds after the start.
//
// One instance per run: it lives across scene loads and a second copy destroys itself. It
// uses the desktop's service (platform/DesktopNotifications.h) in the save folder unless a
// test hands it another before it starts.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Utils.h"
#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"
#include "platform/DesktopNotifications.h"
#include "platform/INotificationService.h"

namespace km {

class NotificationsManager : public Component {
public:
    KM_COMPONENT(NotificationsManager)

    static constexpr std::string_view ChannelId = "Kettlemark";
    static constexpr std::array<int, 3> kDaysAhead = {1, 3, 7};
    static constexpr float kLaunchEventDelay = 10.0f;  // seconds of real time

    static NotificationsManager* Instance() { return instance_.Get(); }

    // The id given with `kettlemark --from-notification ID`, before the scene is built; the
    // service checks that it names a reminder it scheduled.
    static void SetLaunchNotification(std::string id);
    static const std::string& LaunchNotification() { return launchId_; }
    // Whether the desktop's notifier gets the reminders. Off unless the game's window run
    // turns it on, so headless runs, screenshots and tests that boot the game never touch the
    // player's systemd; the schedule file is kept either way.
    static void SetDesktopDelivery(bool on) { desktopDelivery_ = on; }
    static bool DesktopDelivery() { return desktopDelivery_; }

    // ---- set in content ----
    std::string title = "Kettlemark";
    std::vector<std::string> bodies = {"General, your army needs you!",
                                       "General, come back to battle!",
                                       "General, enemy at the gates! We need you!"};
    std::string largeIcon = "ktm_large";
    std::string smallIcon = "ktm_small";

    // ---- state ----
    bool launchFromNotif = false;

    // Before Start: the service to use instead of the desktop's.
    void UseService(std::unique_ptr<INotificationService> service);
    INotificationService* manager() const { return manager_.get(); }

    static NotificationChannel Channel();
    // The store's own file operations for the schedule file: no links followed, regular files
    // only, private mode, replaced atomically.
    static NotificationFileAccess StoreFileAccess();

    void SendNewNotifications();
    void SendNotification(const std::string& titleText, const std::string& body,
                          DateTime deliveryTime);
    void sendLaunchFromNotificationEvent();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void Visit(FieldVisitor& v) override;

private:
    static inline Ref<NotificationsManager> instance_;
    static inline std::string launchId_;
    static inline bool desktopDelivery_ = false;
    std::unique_ptr<INotificationService> manager_;
    Utils::TimeoutCallback launchEvent_;
};

}  // namespace km
