/*
 * Subscribes one handler to the ActiveChanged signal of two screen saver services and posts each
 * report as screens asleep or awake. It keeps no state, so repeated reports are posted again.
 */
#include "platform/gtk/session/screen_saver.h"

namespace vesko::platform::gtk {

ScreenSaverMonitor::ScreenSaverMonitor(GDBusConnection* sessionBus, GtkNotificationCenter& workspaceCenter)
{
    auto activeChanged = [&workspaceCenter](const char*, GVariant* parameters) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
            return;
        gboolean active = FALSE;
        g_variant_get(parameters, "(b)", &active);
        workspaceCenter.post(active ? Notification::screensDidSleep : Notification::screensDidWake);
    };
    // The pairs carry pointers so that the loop can fill the members.
    for (auto [name, subscription] : { std::pair { "org.freedesktop.ScreenSaver", &m_freedesktop },
             std::pair { "org.gnome.ScreenSaver", &m_gnome } })
        *subscription = subscribeSignal(sessionBus, name, name, "ActiveChanged", nullptr, activeChanged);
}

} // namespace vesko::platform::gtk
