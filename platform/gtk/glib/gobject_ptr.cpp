/*
 * Carries a C++ function through GLib's C callback for bus signals, boxed as the subscription's
 * user data.
 */
#include "platform/gtk/glib/gobject_ptr.h"

namespace vesko::platform::gtk {

namespace {
    using BusHandler = std::function<void(const char*, GVariant*)>;

    // Borrows the boxed function without freeing it, since the signal may come again.
    void onBusSignal(GDBusConnection*, const char* sender, const char*, const char*, const char*,
        GVariant* parameters, gpointer data)
    {
        unboxed<BusHandler>(data)(sender, parameters);
    }
} // namespace

BusSubscription subscribeSignal(GDBusConnection* connection, const char* sender, const char* interface,
    const char* member, const char* path, std::function<void(const char*, GVariant*)> function)
{
    if (!connection)
        return {};
    // The subscription owns the box from here; GLib frees it through freeBoxed once unsubscribed.
    guint id = g_dbus_connection_signal_subscribe(connection, sender, interface, member, path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onBusSignal, box(BusHandler(std::move(function))), freeBoxed<BusHandler>);
    return BusSubscription(connection, id);
}

} // namespace vesko::platform::gtk
