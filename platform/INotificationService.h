#pragma once
// The device's local notifications: channels, notifications scheduled for a local date and
// time, cancelling them all, and whether this launch was opened from one. The service keeps
// the schedule itself, so it outlives the game's process; the game only replaces it.

#include <optional>
#include <string>
#include <vector>

#include "engine/Clock.h"

namespace km {

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    bool showsBadge = true;
    bool vibrates = true;
    bool usesLight = false;
    bool highPriority = false;
    bool popupStyle = true;
    bool publicOnLockScreen = true;
};

struct LocalNotification {
    std::string id;  // given by the service when it creates the notification
    std::string channelId;
    std::string title;
    std::string body;
    std::string group;
    std::string largeIcon;
    std::string smallIcon;
    DateTime deliveryTime;
};

class INotificationService {
public:
    virtual ~INotificationService() = default;
    virtual void Initialize(std::vector<NotificationChannel> channels) = 0;
    // The notification this launch was opened from, when it is one the service had scheduled.
    virtual std::optional<std::string> OpenedFromNotification() = 0;
    virtual void CancelAllScheduled() = 0;
    // A blank notification with its id on the given channel; empty when the service cannot
    // make one (an unknown channel, no room left).
    virtual std::optional<LocalNotification> CreateNotification(const std::string& channelId) = 0;
    // False when the service refused it; the reason is logged.
    virtual bool Schedule(const LocalNotification& notification) = 0;
};

}  // namespace km
