#pragma once
// The notification service for tests: it keeps what is scheduled in a list the test reads
// and reports the launch the test sets, with the same rules for ids as the desktop's.

#include <optional>
#include <string>
#include <vector>

#include "platform/INotificationService.h"

namespace km {

class ScriptedNotifications : public INotificationService {
public:
    // ---- set by the test ----
    std::string openedFrom;     // the id this launch was opened from; empty: an ordinary one
    bool refuseCreate = false;  // CreateNotification gives none
    // ---- read by the test ----
    std::vector<NotificationChannel> channels;
    std::vector<LocalNotification> scheduled;
    int initializeCalls = 0;
    int cancelCalls = 0;

    void Initialize(std::vector<NotificationChannel> list) override;
    std::optional<std::string> OpenedFromNotification() override;
    void CancelAllScheduled() override;
    std::optional<LocalNotification> CreateNotification(const std::string& channelId) override;
    bool Schedule(const LocalNotification& notification) override;

private:
    int nextId_ = 1;
};

}  // namespace km
