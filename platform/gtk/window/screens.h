// The screens: GDK's monitors, the primary one first. A change of the monitors or of the screen's
// size (GdkScreen monitors-changed and size-changed) posts screenParametersChanged on the default
// centre.
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/glib/notification_center.h"
#include "platform/platform.h"

#include <gdk/gdk.h>

namespace vesko::platform::gtk {

class GtkScreens final : public Screens {
public:
    explicit GtkScreens(GtkNotificationCenter& defaultCenter);

    // Monitor geometries in GDK's global coordinates (origin top left, application pixels). The
    // primary monitor comes first; where the desktop names none, the first monitor does.
    std::vector<Rect> screenFrames() const override;

    // The monitor whose geometry is `frame`, else the primary one; null without monitors.
    static GdkMonitor* monitorAt(Rect frame);

private:
    SignalConnection m_monitorsChanged;
    SignalConnection m_sizeChanged;
};

} // namespace vesko::platform::gtk
