/*
 * Delivers notifications inside the simulation and traces them under fixed names. The local center
 * keeps its own list of observers and calls them directly from deliver(). The distributed center
 * keeps none: it passes observers and posts on to the shared session together with its serial, and
 * wraps handlers so that a delivery is traced before it is handled.
 */
#include "platform/sim/notifications.h"

namespace vesko::platform::sim {

std::string_view notificationName(Notification notification)
{
    // There is no default case, so a compiler that checks enum switches can point out a new
    // enumerator, which also needs a place in isWorkspaceNotification(). The last return covers
    // values outside the enum.
    switch (notification) {
    case Notification::willSleep:
        return "will-sleep";
    case Notification::screensDidSleep:
        return "screens-sleep";
    case Notification::didWake:
        return "did-wake";
    case Notification::screensDidWake:
        return "screens-wake";
    case Notification::sessionDidResignActive:
        return "session-resign";
    case Notification::sessionDidBecomeActive:
        return "session-active";
    case Notification::screenParametersChanged:
        return "screen-parameters";
    case Notification::powerStateChanged:
        return "power-state";
    case Notification::thermalStateChanged:
        return "thermal-state";
    }
    return "?";
}

bool isWorkspaceNotification(Notification notification)
{
    switch (notification) {
    case Notification::willSleep:
    case Notification::screensDidSleep:
    case Notification::didWake:
    case Notification::screensDidWake:
    case Notification::sessionDidResignActive:
    case Notification::sessionDidBecomeActive:
        return true;
    case Notification::screenParametersChanged:
    case Notification::powerStateChanged:
    case Notification::thermalStateChanged:
        return false;
    }
    // A value outside the enum counts as not belonging to the workspace.
    return false;
}

SimNotificationCenter::SimNotificationCenter(Trace& trace, std::string label)
    : m_trace(trace)
    , m_label(std::move(label))
{
}

void SimNotificationCenter::addObserver(Notification notification, std::function<void()> handler)
{
    m_trace.call(m_label + ".addObserver", notificationName(notification));
    // Nothing is merged: a handler added twice for one notification runs twice, in the order of
    // adding.
    m_observers.emplace_back(notification, std::move(handler));
}

std::size_t SimNotificationCenter::deliver(Notification notification)
{
    m_trace.event(m_label, notificationName(notification));
    // Handlers may add observers; those hear only later notifications.
    std::vector<std::function<void()>> handlers;
    // The matching handlers are copied first because an addObserver() call from a handler may
    // reallocate m_observers, which would break a loop running over it.
    for (const auto& [kind, handler] : m_observers) {
        if (kind == notification)
            handlers.push_back(handler);
    }
    for (const auto& handler : handlers)
        handler();
    // Zero tells the caller that nobody was listening; the event is in the trace all the same.
    return handlers.size();
}

std::string describeUserInfo(const UserInfo& userInfo)
{
    if (!userInfo)
        return "info=none";
    std::string text;
    // The pid is put first wherever the container holds it, and the loop then skips it. Keys "a"
    // and "pid" thus read "pid=... a=...". Info that is present but empty gives an empty text, not
    // "info=none".
    auto pid = userInfo->find("pid");
    if (pid != userInfo->end())
        text = "pid=" + formatValue(pid->second);
    for (const auto& [key, value] : *userInfo) {
        if (key == "pid")
            continue;
        if (!text.empty())
            text += ' ';
        text += key + "=" + formatValue(value);
    }
    return text;
}

SimDistributedNotificationCenter::SimDistributedNotificationCenter(
    Trace& trace, Session& session, std::uint64_t serial, std::function<void(const std::string&)> posted)
    : m_trace(trace)
    , m_session(session)
    , m_serial(serial)
    , m_posted(std::move(posted))
{
}

void SimDistributedNotificationCenter::addObserver(
    const std::string& name, const std::string& object, std::function<void(const UserInfo&)> handler)
{
    m_trace.call("distributedCenter.addObserver", name, keyed("object", object));
    // The handler given to the session captures the trace and not `this`, so it does not depend on
    // this center staying alive. The trace must outlive it.
    Trace& trace = m_trace;
    m_session.addObserver(
        m_serial, name, object, [&trace, name, handler = std::move(handler)](const UserInfo& userInfo) {
            trace.event("distributed", name, describeUserInfo(userInfo));
            handler(userInfo);
        });
}

void SimDistributedNotificationCenter::post(
    const std::string& name, const std::string& object, const UserInfo& userInfo)
{
    std::string text = name + " object=" + object;
    std::string info = describeUserInfo(userInfo);
    // Skipped for empty info, which would otherwise leave a blank at the end of the line.
    if (!info.empty())
        text += " " + info;
    m_trace.record("post", text);
    // Gets the object, not the name, and runs before the session is given the post.
    if (m_posted)
        m_posted(object);
    m_session.post(m_serial, name, object, userInfo);
}

} // namespace vesko::platform::sim
