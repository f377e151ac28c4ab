// Screens asleep, from the session's screen saver on the session bus: the signal ActiveChanged
// (b active) of org.freedesktop.ScreenSaver (name and interface alike) or of
// org.gnome.ScreenSaver, on any object path. true posts screensDidSleep, false screensDidWake on
// the workspace centre. Only the owners of those two names are listened to.
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/glib/notification_center.h"

namespace vesko::platform::gtk {

class ScreenSaverMonitor {
public:
    // `sessionBus` may be null: then nothing is posted.
    ScreenSaverMonitor(GDBusConnection* sessionBus, GtkNotificationCenter& workspaceCenter);

private:
    BusSubscription m_freedesktop;
    BusSubscription m_gnome;
};

} // namespace vesko::platform::gtk
