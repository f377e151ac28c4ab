// The machine's thermal state, from the kernel's thermal zones (/sys/class/thermal): each
// zone's temperature against its own trip points. At or above an "active" trip (fans) the state
// is fair, at or above a "passive" one (the kernel throttles) serious, at or above "hot" or
// "critical" critical; the machine is in the worst state of any zone. Zones without a readable
// temperature, disabled zones and trip points at or below 0 are left out.
#pragma once

#include "platform/gtk/glib/notification_center.h"
#include "platform/platform.h"

#include <filesystem>
#include <glib.h>

namespace vesko::platform::gtk {

ThermalState thermalStateOfZones(const std::filesystem::path& thermalRoot);

// Posts thermalStateChanged on `center` when the state changes. The kernel sends no event for
// a zone crossing a trip point that user space could wait for, so the zones are read every few
// seconds; a reading is a handful of small files.
class ThermalMonitor {
public:
    ThermalMonitor(std::filesystem::path thermalRoot, GtkNotificationCenter& center);
    ~ThermalMonitor();
    ThermalMonitor(const ThermalMonitor&) = delete;
    ThermalMonitor& operator=(const ThermalMonitor&) = delete;

    ThermalState current() const { return thermalStateOfZones(m_root); }

private:
    static gboolean poll(gpointer data);

    std::filesystem::path m_root;
    GtkNotificationCenter& m_center;
    ThermalState m_last;
    guint m_source = 0;
};

} // namespace vesko::platform::gtk
