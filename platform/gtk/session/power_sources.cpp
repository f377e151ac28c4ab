/*
 * Tells whether the machine runs on battery, from UPower's cached property if there is one, else
 * by reading the supply directory anew. The UPower proxy is created asynchronously, so queries
 * made before proxyReady has stored it are answered from the files.
 */
#include "platform/gtk/session/power_sources.h"

#include <fstream>
#include <system_error>

namespace vesko::platform::gtk {

namespace {
    // Gives the first word without its line end, "1\n" as "1", and an empty string when the file
    // is absent or unreadable.
    std::string readWord(const std::filesystem::path& file)
    {
        std::ifstream in(file);
        std::string word;
        in >> word;
        return word;
    }
} // namespace

std::optional<std::string> powerSourceOfSupplies(const std::filesystem::path& supplyRoot)
{
    // Directory order is unspecified, so the loop only gathers facts and the decision waits until
    // all supplies are seen.
    bool anySupply = false;
    bool externalOnline = false;
    bool discharging = false;
    std::error_code error;
    // With the error code, a root that cannot be opened yields an empty range instead of an
    // exception, and so no supply.
    for (const std::filesystem::directory_entry& entry :
        std::filesystem::directory_iterator(supplyRoot, error)) {
        const std::filesystem::path& supply = entry.path();
        std::string type = readWord(supply / "type");
        // A supply without a scope file reads as empty here and counts as the system's own.
        if (type.empty() || readWord(supply / "scope") == "Device")
            continue;
        anySupply = true;
        if (type == "Battery") {
            if (readWord(supply / "status") == "Discharging")
                discharging = true;
        } else if (readWord(supply / "online") == "1") {
            externalOnline = true;
        }
    }
    if (!anySupply)
        return std::nullopt;
    // A battery "Discharging" beside a mains supply with online 1 still gives "AC Power"; with
    // online 0 it gives "Battery Power". One discharging battery among several is enough.
    if (!externalOnline && discharging)
        return std::string("Battery Power");
    return std::string("AC Power");
}

GtkPowerSources::GtkPowerSources(GDBusConnection* systemBus, std::filesystem::path supplyRoot)
    : m_supplyRoot(std::move(supplyRoot))
    , m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
{
    if (!systemBus)
        return;
    g_dbus_proxy_new(systemBus, G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS, nullptr, "org.freedesktop.UPower",
        "/org/freedesktop/UPower", "org.freedesktop.UPower", m_cancellable.get(), proxyReady, this);
}

GtkPowerSources::~GtkPowerSources()
{
    // A pending proxy creation then ends without a proxy, and proxyReady leaves the destroyed
    // object alone.
    g_cancellable_cancel(m_cancellable.get());
}

void GtkPowerSources::proxyReady(GObject*, GAsyncResult* result, gpointer data)
{
    g_autoptr(GError) error = nullptr;
    GDBusProxy* proxy = g_dbus_proxy_new_finish(result, &error);
    if (!proxy)
        return; // cancelled with its owner, or no system bus to speak of: `data` may be gone
    static_cast<GtkPowerSources*>(data)->m_upower = GObjectPtr<GDBusProxy>::adopt(proxy);
}

std::optional<std::string> GtkPowerSources::providingPowerSourceType() const
{
    // The proxy's cache follows UPower's PropertiesChanged and empties when UPower leaves the bus.
    if (m_upower) {
        // Null when the property is not cached; the query then falls through to the supply files.
        g_autoptr(GVariant) onBattery = g_dbus_proxy_get_cached_property(m_upower.get(), "OnBattery");
        if (onBattery && g_variant_is_of_type(onBattery, G_VARIANT_TYPE_BOOLEAN))
            return std::string(g_variant_get_boolean(onBattery) ? "Battery Power" : "AC Power");
    }
    return powerSourceOfSupplies(m_supplyRoot);
}

} // namespace vesko::platform::gtk
