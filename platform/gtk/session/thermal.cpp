/*
 * Polls the thermal zones on a GLib timer and posts when a reading differs from the last one.
 */
#include "platform/gtk/session/thermal.h"

namespace vesko::platform::gtk {

namespace {
    constexpr guint kPollSeconds = 5;
} // namespace

// Members are initialised in declaration order: the root, then the baseline read from it, then the
// timer, whose first poll needs both.
ThermalMonitor::ThermalMonitor(std::filesystem::path thermalRoot, GtkNotificationCenter& center)
    : m_root(std::move(thermalRoot))
    , m_center(center)
    , m_last(os::thermalStateOfZones(m_root))
    , m_source(g_timeout_add_seconds(kPollSeconds, poll, this))
{
}

ThermalMonitor::~ThermalMonitor()
{
    // The timer holds a raw pointer to this object.
    g_source_remove(m_source);
}

gboolean ThermalMonitor::poll(gpointer data)
{
    auto* self = static_cast<ThermalMonitor*>(data);
    ThermalState state = os::thermalStateOfZones(self->m_root);
    if (state != self->m_last) {
        self->m_last = state;
        self->m_center.post(Notification::thermalStateChanged);
    }
    // Ending the source here would leave the destructor removing an id that no longer exists.
    return G_SOURCE_CONTINUE;
}

} // namespace vesko::platform::gtk
