// Watches the machine's thermal state (thermal_zones.h) for changes.
#pragma once

#include "platform/gtk/glib/notification_center.h"
#include "platform/linux/thermal_zones.h"
#include "platform/platform.h"

#include <filesystem>
#include <glib.h>

namespace vesko::platform::gtk {

// Posts thermalStateChanged on `center` when the state changes. The kernel sends no event for
// a zone crossing a trip point that user space could wait for, so the zones are read every few
// seconds; a reading is a handful of small files.
class ThermalMonitor {
public:
    ThermalMonitor(std::filesystem::path thermalRoot, GtkNotificationCenter& center);
    ~ThermalMonitor();
    ThermalMonitor(const ThermalMonitor&) = delete;
    ThermalMonitor& operator=(const ThermalMonitor&) = delete;

    ThermalState current() const { return os::thermalStateOfZones(m_root); }

private:
    static gboolean poll(gpointer data);

    std::filesystem::path m_root;
    GtkNotificationCenter& m_center;
    ThermalState m_last;
    guint m_source = 0;
};

} // namespace vesko::platform::gtk
