/*
 * Keeps channels, scheduled notifications and call counts in memory. Initialize must supply a
 * channel before CreateNotification can use it, and a created notification counts as scheduled
 * only once it is passed to Schedule.
 */
#include "platform/ScriptedNotifications.h"

#include <algorithm>
#include <utility>

namespace km {

void ScriptedNotifications::Initialize(std::vector<NotificationChannel> list) {
    // Replaces the earlier channels rather than adding to them.
    channels = std::move(list);
    ++initializeCalls;
}

std::optional<std::string> ScriptedNotifications::OpenedFromNotification() {
    if (openedFrom.empty()) return std::nullopt;
    return openedFrom;
}

void ScriptedNotifications::CancelAllScheduled() {
    scheduled.clear();
    ++cancelCalls;
}

std::optional<LocalNotification> ScriptedNotifications::CreateNotification(
    const std::string& channelId) {
    bool known = std::any_of(channels.begin(), channels.end(),
                             [&](const NotificationChannel& c) { return c.id == channelId; });
    if (refuseCreate || !known) return std::nullopt;
    LocalNotification blank;
    // Ids run "1", "2" and so on. A refused creation uses none up, and cancelling does not restart
    // the count.
    blank.id = std::to_string(nextId_++);
    blank.channelId = channelId;
    return blank;
}

bool ScriptedNotifications::Schedule(const LocalNotification& notification) {
    scheduled.push_back(notification);
    return true;
}

}  // namespace km
