/*
 * Turns logind's sleep signal and session state into workspace notifications. Finding the session
 * is a chain of asynchronous steps: the constructor asks for its path, sessionFound passes that
 * path or a fallback to watchSession, and sessionProxyReady stores the proxy and starts listening.
 * The callbacks carry a raw pointer to the monitor, so they check for failure before using it.
 */
#include "platform/gtk/session/logind.h"

#include <unistd.h>

namespace vesko::platform::gtk {

namespace {
    constexpr const char* kLogindName = "org.freedesktop.login1";
    constexpr const char* kManagerPath = "/org/freedesktop/login1";
    constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
    constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";
    constexpr const char* kCallerSessionPath = "/org/freedesktop/login1/session/auto";
} // namespace

LogindMonitor::LogindMonitor(GDBusConnection* systemBus, GtkNotificationCenter& workspaceCenter)
    : m_bus(GObjectPtr<GDBusConnection>::retain(systemBus))
    , m_center(workspaceCenter)
    , m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
{
    if (!systemBus)
        return;
    m_prepareForSleep = subscribeSignal(systemBus, kLogindName, kManagerInterface, "PrepareForSleep",
        kManagerPath, [this](const char*, GVariant* parameters) {
            // g_variant_get requires a matching format, so a signal of another shape is dropped
            // first.
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
                return;
            gboolean start = FALSE;
            g_variant_get(parameters, "(b)", &start);
            m_center.post(start ? Notification::willSleep : Notification::didWake);
        });
    // The expected type "(o)" makes GLib report any other reply as an error, so sessionFound can
    // unpack it unchecked.
    g_dbus_connection_call(systemBus, kLogindName, kManagerPath, kManagerInterface, "GetSessionByPID",
        g_variant_new("(u)", guint32(getpid())), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
        m_cancellable.get(), sessionFound, this);
}

LogindMonitor::~LogindMonitor()
{
    // Pending calls then finish with an error, which keeps their callbacks away from the destroyed
    // object.
    g_cancellable_cancel(m_cancellable.get());
}

void LogindMonitor::sessionFound(GObject* source, GAsyncResult* result, gpointer data)
{
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // Cancelled means the monitor is gone and `data` dangles; any other error leaves it alive and
    // takes the fallback path.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    auto* self = static_cast<LogindMonitor*>(data);
    if (!reply) {
        self->watchSession(kCallerSessionPath);
        return;
    }
    const char* path = nullptr;
    // "&o" borrows the string from `reply`, so the path is valid only until this function returns.
    g_variant_get(reply, "(&o)", &path);
    self->watchSession(path);
}

void LogindMonitor::watchSession(const char* path)
{
    // The flag leaves out the interface's own signals only; the proxy still follows
    // PropertiesChanged, on which its cache and "g-properties-changed" depend.
    g_dbus_proxy_new(m_bus.get(), G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS, nullptr, kLogindName, path,
        kSessionInterface, m_cancellable.get(), sessionProxyReady, this);
}

void LogindMonitor::sessionProxyReady(GObject*, GAsyncResult* result, gpointer data)
{
    g_autoptr(GError) error = nullptr;
    GDBusProxy* proxy = g_dbus_proxy_new_finish(result, &error);
    if (!proxy)
        return;
    auto* self = static_cast<LogindMonitor*>(data);
    self->m_session = GObjectPtr<GDBusProxy>::adopt(proxy);
    // The first value is a baseline and posts nothing. If it is not available, m_active stays
    // empty.
    g_autoptr(GVariant) active = g_dbus_proxy_get_cached_property(proxy, "Active");
    if (active && g_variant_is_of_type(active, G_VARIANT_TYPE_BOOLEAN))
        self->m_active = g_variant_get_boolean(active);
    self->m_sessionChanged = connectSignal<void(GDBusProxy*, GVariant*, GStrv)>(proxy, "g-properties-changed",
        [self](GDBusProxy*, GVariant* changed, GStrv) { self->sessionPropertiesChanged(changed); });
}

void LogindMonitor::sessionPropertiesChanged(GVariant* changed)
{
    gboolean active = FALSE;
    if (!g_variant_lookup(changed, "Active", "b", &active))
        return;
    // An empty m_active equals neither value, so the first report then posts. After true, another
    // true is silent and false posts sessionDidResignActive.
    if (m_active == bool(active))
        return;
    m_active = bool(active);
    m_center.post(active ? Notification::sessionDidBecomeActive : Notification::sessionDidResignActive);
}

} // namespace vesko::platform::gtk
