// Process information: uptime, low-power mode, thermal state, process identifier.
//
// Low-power mode is GLib's GPowerProfileMonitor, which follows the power-profiles daemon
// (net.hadess.PowerProfiles on the system bus, its ActiveProfile "power-saver"); a change posts
// powerStateChanged on the default centre. The thermal state comes from thermal.h.
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/glib/notification_center.h"
#include "platform/gtk/session/thermal.h"
#include "platform/platform.h"

namespace vesko::platform::gtk {

class GtkProcessInfo final : public ProcessInfo {
public:
    GtkProcessInfo(GtkNotificationCenter& defaultCenter, std::filesystem::path thermalRoot);

    // CLOCK_MONOTONIC, which like the uptime of other systems does not count time asleep.
    double systemUptime() const override;
    bool isLowPowerModeEnabled() const override;
    ThermalState thermalState() const override;
    std::int32_t processIdentifier() const override;

private:
    GObjectPtr<GPowerProfileMonitor> m_powerProfile;
    SignalConnection m_powerSaverChanged;
    ThermalMonitor m_thermal;
};

} // namespace vesko::platform::gtk
