// The in-process notification centres (workspace and default) and the process's front of the
// session's distributed notifications.
#pragma once

#include "platform/platform.h"
#include "platform/sim/session.h"
#include "platform/sim/trace.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesko::platform::sim {

// The scenario's name of a notification ("will-sleep", "power-state", ...).
std::string_view notificationName(Notification notification);
// Whether the workspace centre delivers it (the others come from the default centre).
bool isWorkspaceNotification(Notification notification);

class SimNotificationCenter final : public NotificationCenter {
public:
    // `label` names the centre in the trace.
    SimNotificationCenter(Trace& trace, std::string label);
    void addObserver(Notification notification, std::function<void()> handler) override;

    // Runs the handlers of `notification`, in the order they were added. Answers how many ran.
    std::size_t deliver(Notification notification);

private:
    Trace& m_trace;
    std::string m_label;
    std::vector<std::pair<Notification, std::function<void()>>> m_observers;
};

class SimDistributedNotificationCenter final : public DistributedNotificationCenter {
public:
    // `posted` runs right after each post has been recorded, before any delivery.
    SimDistributedNotificationCenter(Trace& trace, Session& session, std::uint64_t serial,
        std::function<void(const std::string& object)> posted);
    void addObserver(const std::string& name, const std::string& object,
        std::function<void(const UserInfo&)> handler) override;
    void post(const std::string& name, const std::string& object, const UserInfo& userInfo) override;

private:
    Trace& m_trace;
    Session& m_session;
    std::uint64_t m_serial;
    std::function<void(const std::string&)> m_posted;
};

// "pid=N" and any other entries of a notification's user information, for the trace.
std::string describeUserInfo(const UserInfo& userInfo);

} // namespace vesko::platform::sim
