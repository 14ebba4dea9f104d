/*
 * Reschedules the reminders at each start and reports a launch that came from one. Start settles
 * on a service, initialises it with the channel, asks whether a reminder opened the game, and only
 * then replaces the schedule. The analytics report follows on a timeout that OnDestroy cancels.
 * The launch id is static, so it can be set before any instance exists.
 */
#include "services/NotificationsManager.h"

#include <utility>

#include "core/RandomExtended.h"
#include "core/SaveFileSystem.h"
#include "engine/Application.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "platform/DesktopNotifications.h"
#include "services/EventsManager.h"

namespace km {

KM_REGISTER_COMPONENT(NotificationsManager);

NotificationFileAccess NotificationsManager::StoreFileAccess() {
    NotificationFileAccess access;
    access.read = [](const std::string& path, std::string& bytes) {
        std::vector<uint8_t> raw;
        uint32_t mode = 0;
        std::error_code ec = RealSaveFileSystem().Read(path, raw, mode);
        // A file that does not exist is kept apart from one that could not be read, so the service
        // can tell an empty start from a failure.
        if (ec == std::errc::no_such_file_or_directory)
            return NotificationFileAccess::ReadOutcome::Missing;
        if (ec) return NotificationFileAccess::ReadOutcome::Refused;
        bytes.assign(raw.begin(), raw.end());
        return NotificationFileAccess::ReadOutcome::Ok;
    };
    access.write = [](const std::string& path, const std::string& bytes) -> std::string {
        auto data = reinterpret_cast<const uint8_t*>(bytes.data());
        FileWriteError error =
            WriteFileAtomically(RealSaveFileSystem(), path, {data, bytes.size()});
        // An empty string means the write succeeded; otherwise it carries the error's description.
        return error ? error.Describe() : std::string();
    };
    return access;
}

namespace {

std::unique_ptr<INotificationService> DesktopService(const std::string& launchId) {
    DesktopNotifications::Options o;
    const auto& folder = Application::persistentDataPath();
    // Without a data folder the schedule path keeps its default from the options rather than
    // becoming a bare file name.
    if (!folder.empty())
        o.scheduleFile = (folder / std::string(DesktopNotifications::kScheduleFileName)).string();
    o.files = NotificationsManager::StoreFileAccess();
    o.launchId = launchId;
    o.deliver = NotificationsManager::DesktopDelivery();
    o.iconFolder = (Application::dataFolder() / "art" / "shell").string();
    return std::make_unique<DesktopNotifications>(std::move(o));
}

}  // namespace

void NotificationsManager::SetLaunchNotification(std::string id) {
    launchId_ = std::move(id);
}

NotificationChannel NotificationsManager::Channel() {
    NotificationChannel c;
    c.id = std::string(ChannelId);
    c.name = "Kettlemark";
    c.description = "Generic notifications";
    c.showsBadge = true;
    c.vibrates = true;
    c.usesLight = false;
    c.highPriority = false;
    c.popupStyle = true;
    c.publicOnLockScreen = true;
    return c;
}

void NotificationsManager::Visit(FieldVisitor& v) {
    v.Field("title", title);
    v.Field("bodies", bodies);
    v.Field("largeIcon", largeIcon);
    v.Field("smallIcon", smallIcon);
}

void NotificationsManager::UseService(std::unique_ptr<INotificationService> service) {
    manager_ = std::move(service);
}

void NotificationsManager::Awake() {
    if (NotificationsManager* existing = Instance(); existing && existing != this) {
        gameObject()->scene().Destroy(gameObject());
        return;
    }
    gameObject()->SetPersistent(true);
    instance_ = Ref<NotificationsManager>(this);
}

void NotificationsManager::Start() {
    // A second copy may still reach Start before its deferred destruction; going on would cancel
    // and reschedule the reminders a second time.
    if (Instance() != this) return;
    if (!manager_) manager_ = DesktopService(launchId_);
    manager_->Initialize({Channel()});
    // Read before SendNewNotifications cancels the old schedule, since the launch id has to name a
    // reminder that was scheduled earlier.
    launchFromNotif = manager_->OpenedFromNotification().has_value();
    SendNewNotifications();
    if (launchFromNotif) {
        Ref<NotificationsManager> self(this);
        launchEvent_ = Utils::SetTimeout(
            [self] {
                if (NotificationsManager* m = self.Get()) m->sendLaunchFromNotificationEvent();
            },
            kLaunchEventDelay);
    }
}

void NotificationsManager::OnDestroy() {
    Utils::RemoveTimeout(launchEvent_);
    // A second copy being destroyed must leave the surviving instance registered.
    if (instance_ == this) instance_.Reset();
}

void NotificationsManager::SendNewNotifications() {
    if (!manager_) return;
    // Cancelling comes before the check on the texts, so content with too few of them leaves no
    // reminders at all, not the old ones.
    manager_->CancelAllScheduled();
    if (bodies.size() < kDaysAhead.size()) {
        Log::Warning("notifications: content gives " + std::to_string(bodies.size()) +
                     " reminder texts, three are needed; none scheduled");
        return;
    }
    std::array<int, 3> order = {0, 1, 2};
    // A shuffle that swaps each place with itself or a later one, so no text repeats. Draws of 2,
    // 1, 2 turn {0, 1, 2} into {2, 1, 0}: day 1 gets bodies[2], day 3 bodies[1] and day 7
    // bodies[0]. Texts past the third are not used.
    for (int p = 0; p < 3; ++p) std::swap(order[p], order[RandomExtended::Range(p, 3)]);
    DateTime now = Clock::Now();
    // Offsets are whole days in seconds from one shared time: 86400, 259200 and 604800.
    for (size_t i = 0; i < kDaysAhead.size(); ++i)
        SendNotification(title, bodies[order[i]], now.AddSeconds(kDaysAhead[i] * 86400.0));
}

void NotificationsManager::SendNotification(const std::string& titleText, const std::string& body,
                                            DateTime deliveryTime) {
    if (!manager_) return;
    std::optional<LocalNotification> n = manager_->CreateNotification(std::string(ChannelId));
    // When the service creates no notification this reminder is skipped, and the caller still
    // tries the others.
    if (!n) return;
    n->title = titleText;
    n->body = body;
    n->group = std::string(ChannelId);
    n->deliveryTime = deliveryTime;
    n->largeIcon = largeIcon;
    n->smallIcon = smallIcon;
    manager_->Schedule(*n);
}

void NotificationsManager::sendLaunchFromNotificationEvent() {
    EventsManager::LaunchFromNotification();
}

}  // namespace km
