/*
 * Answers process and power queries on demand, while changes of the power saver setting are posted
 * as they happen. Thermal readings and their notifications are left to the ThermalMonitor member.
 */
#include "platform/gtk/session/process_info.h"

#include <ctime>
#include <unistd.h>

namespace vesko::platform::gtk {

GtkProcessInfo::GtkProcessInfo(GtkNotificationCenter& defaultCenter, std::filesystem::path thermalRoot)
    : m_powerProfile(GObjectPtr<GPowerProfileMonitor>::adopt(g_power_profile_monitor_dup_default()))
    , m_thermal(std::move(thermalRoot), defaultCenter)
{
    if (m_powerProfile) {
        // The handler captures the centre by reference and not this object, so the centre must
        // outlive the connection.
        m_powerSaverChanged = connectSignal<void(GObject*, GParamSpec*)>(m_powerProfile.get(),
            "notify::power-saver-enabled",
            [&defaultCenter](GObject*, GParamSpec*) { defaultCenter.post(Notification::powerStateChanged); });
    }
}

double GtkProcessInfo::systemUptime() const
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Joins seconds and nanoseconds: 12 s and 500000000 ns give 12.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool GtkProcessInfo::isLowPowerModeEnabled() const
{
    return m_powerProfile && g_power_profile_monitor_get_power_saver_enabled(m_powerProfile.get());
}

ThermalState GtkProcessInfo::thermalState() const
{
    return m_thermal.current();
}

std::int32_t GtkProcessInfo::processIdentifier() const
{
    return static_cast<std::int32_t>(getpid());
}

} // namespace vesko::platform::gtk
