// The providing power source. UPower on the system bus first: the property OnBattery (b) of
// org.freedesktop.UPower at /org/freedesktop/UPower (interface org.freedesktop.UPower), kept
// current by its PropertiesChanged signal. Where UPower does not run, the kernel's power supplies
// (/sys/class/power_supply) decide. Either gives "Battery Power" only while the machine runs
// on its battery, "AC Power" otherwise, and nothing when it knows of no supply at all.
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/platform.h"

#include <filesystem>

namespace vesko::platform::gtk {

// From the power supplies: "AC Power" when a mains, USB or other external supply is online,
// else "Battery Power" when a system battery (not a device's, such as a mouse's) is discharging,
// else "AC Power" when there is a battery at all; none when there are no supplies.
std::optional<std::string> powerSourceOfSupplies(const std::filesystem::path& supplyRoot);

class GtkPowerSources final : public PowerSources {
public:
    // `systemBus` may be null: then only the power supplies are read.
    GtkPowerSources(GDBusConnection* systemBus, std::filesystem::path supplyRoot);
    ~GtkPowerSources() override;

    std::optional<std::string> providingPowerSourceType() const override;

private:
    static void proxyReady(GObject*, GAsyncResult* result, gpointer data);

    std::filesystem::path m_supplyRoot;
    GObjectPtr<GCancellable> m_cancellable;
    GObjectPtr<GDBusProxy> m_upower;
};

} // namespace vesko::platform::gtk
