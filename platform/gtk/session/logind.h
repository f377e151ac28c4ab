// Machine sleep and the user session, from logind on the system bus (org.freedesktop.login1):
//
// - the signal PrepareForSleep (b start) of org.freedesktop.login1.Manager at
//   /org/freedesktop/login1: true posts willSleep, false didWake on the workspace centre;
// - the own session, found with the Manager's GetSessionByPID (u own pid) or, where that fails
//   (a process outside any session), the path /org/freedesktop/login1/session/auto: a change of
//   its property Active (b) of org.freedesktop.login1.Session, told by PropertiesChanged, posts
//   sessionDidResignActive or sessionDidBecomeActive.
//
// Only the owner of org.freedesktop.login1 is listened to.
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/glib/notification_center.h"

#include <optional>

namespace vesko::platform::gtk {

class LogindMonitor {
public:
    // `systemBus` may be null: then nothing is posted.
    LogindMonitor(GDBusConnection* systemBus, GtkNotificationCenter& workspaceCenter);
    ~LogindMonitor();
    LogindMonitor(const LogindMonitor&) = delete;
    LogindMonitor& operator=(const LogindMonitor&) = delete;

private:
    static void sessionFound(GObject* source, GAsyncResult* result, gpointer data);
    static void sessionProxyReady(GObject*, GAsyncResult* result, gpointer data);
    void watchSession(const char* path);
    void sessionPropertiesChanged(GVariant* changed);

    GObjectPtr<GDBusConnection> m_bus;
    GtkNotificationCenter& m_center;
    GObjectPtr<GCancellable> m_cancellable;
    BusSubscription m_prepareForSleep;
    GObjectPtr<GDBusProxy> m_session;
    SignalConnection m_sessionChanged;
    std::optional<bool> m_active;
};

} // namespace vesko::platform::gtk
