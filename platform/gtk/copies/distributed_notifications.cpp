/*
 * Passes notifications between processes as a session-bus signal. post packs its arguments into
 * the signal, emits it and waits until it is flushed. On the receiving side the first addObserver
 * subscribes; received then drops signals that are malformed or that no observer wants, and asks
 * the bus which user the sender runs as. The answer comes later to senderUserKnown, which goes on
 * to deliver, and so to the handlers, only if that user is this process's own.
 */
#include "platform/gtk/copies/distributed_notifications.h"

#include "platform/linux/bus_names.h"

#include <limits>
#include <unistd.h>

namespace vesko::platform::gtk {

// Holds what must outlast received while the bus is asked about the sender: copies of the strings,
// since received only borrows them from the signal. senderUserKnown frees it.
struct GtkDistributedNotificationCenter::Arrival {
    GtkDistributedNotificationCenter* center;
    std::string name;
    std::string object;
    UserInfo userInfo;
};

// Absent user information becomes an empty dictionary too; only the flag that post sends beside it
// tells the two apart. The result is a floating reference, which g_variant_new takes over in post.
GVariant* encodeUserInfo(const UserInfo& userInfo)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (userInfo) {
        for (const auto& [key, value] : *userInfo) {
            GVariant* item = nullptr;
            if (const bool* flag = std::get_if<bool>(&value))
                item = g_variant_new_boolean(*flag);
            else if (const std::int64_t* number = std::get_if<std::int64_t>(&value))
                item = g_variant_new_int64(*number);
            else if (const double* real = std::get_if<double>(&value))
                item = g_variant_new_double(*real);
            else if (const std::string* text = std::get_if<std::string>(&value))
                item = g_variant_new_string(text->c_str());
            g_variant_builder_add(&builder, "{sv}", key.c_str(), item);
        }
    }
    return g_variant_builder_end(&builder);
}

UserInfo decodeUserInfo(gboolean hasUserInfo, GVariant* dictionary)
{
    if (!hasUserInfo)
        return std::nullopt;
    std::map<std::string, Value> info;
    GVariantIter iterator;
    g_variant_iter_init(&iterator, dictionary);
    const char* key = nullptr;
    GVariant* item = nullptr;
    while (g_variant_iter_next(&iterator, "{&sv}", &key, &item)) {
        g_autoptr(GVariant) owned = item;
        const GVariantType* type = g_variant_get_type(item);
        if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN))
            info[key] = bool(g_variant_get_boolean(item));
        else if (g_variant_type_equal(type, G_VARIANT_TYPE_INT64))
            info[key] = std::int64_t { g_variant_get_int64(item) };
        else if (g_variant_type_equal(type, G_VARIANT_TYPE_INT32))
            info[key] = std::int64_t { g_variant_get_int32(item) };
        else if (g_variant_type_equal(type, G_VARIANT_TYPE_UINT32))
            info[key] = std::int64_t { g_variant_get_uint32(item) };
        else if (g_variant_type_equal(type, G_VARIANT_TYPE_UINT64)) {
            // Kept only if it fits a signed 64-bit integer: 9223372036854775807 is stored, one
            // more is dropped instead of turning negative.
            guint64 number = g_variant_get_uint64(item);
            if (number <= guint64(std::numeric_limits<std::int64_t>::max()))
                info[key] = std::int64_t(number);
        } else if (g_variant_type_equal(type, G_VARIANT_TYPE_DOUBLE))
            info[key] = g_variant_get_double(item);
        else if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING))
            info[key] = std::string(g_variant_get_string(item, nullptr));
    }
    return info;
}

GtkDistributedNotificationCenter::GtkDistributedNotificationCenter(
    GDBusConnection* sessionBus, std::function<void(const std::string&)> report)
    : m_report(std::move(report))
    , m_bus(GObjectPtr<GDBusConnection>::retain(sessionBus))
    , m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
{
}

GtkDistributedNotificationCenter::~GtkDistributedNotificationCenter()
{
    // Calls still waiting for the bus now finish with an error, so senderUserKnown frees their
    // arrivals and returns before it would use the centre.
    g_cancellable_cancel(m_cancellable.get());
}

void GtkDistributedNotificationCenter::addObserver(
    const std::string& name, const std::string& object, std::function<void(const UserInfo&)> handler)
{
    m_observers.push_back({ name, object, std::move(handler) });
    // One subscription serves all observers, so only the first one makes it; received compares
    // names and objects itself.
    if (m_bus && m_observers.size() == 1) {
        m_subscription = subscribeSignal(m_bus.get(), nullptr, os::kNotificationInterface,
            os::kNotificationSignal, os::kNotificationObjectPath,
            [this](const char* sender, GVariant* parameters) { received(sender, parameters); });
    }
}

void GtkDistributedNotificationCenter::post(
    const std::string& name, const std::string& object, const UserInfo& userInfo)
{
    if (!m_bus)
        return;
    GVariant* parameters = g_variant_new("(ssb@a{sv})", name.c_str(), object.c_str(),
        gboolean(userInfo.has_value()), encodeUserInfo(userInfo));
    // A failed emit skips the flush, so the error is set by one call at most and is there whenever
    // the report reads it.
    g_autoptr(GError) error = nullptr;
    // The signal must be on its way before the caller goes on: it may end other processes soon.
    if (!g_dbus_connection_emit_signal(m_bus.get(), nullptr, os::kNotificationObjectPath,
            os::kNotificationInterface, os::kNotificationSignal, parameters, &error)
        || !g_dbus_connection_flush_sync(m_bus.get(), nullptr, &error))
        m_report("could not send the notification " + name + ": " + error->message);
}

void GtkDistributedNotificationCenter::received(const char* sender, GVariant* parameters)
{
    // The type is checked before g_variant_get, which needs a format that matches the value.
    if (!sender || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssba{sv})")))
        return;
    const char* name = nullptr;
    const char* object = nullptr;
    gboolean hasUserInfo = FALSE;
    g_autoptr(GVariant) dictionary = nullptr;
    g_variant_get(parameters, "(&s&sb@a{sv})", &name, &object, &hasUserInfo, &dictionary);
    // Checked before the bus is asked, so that a signal nobody here observes costs no call.
    bool wanted = false;
    for (const Observer& observer : m_observers)
        wanted = wanted || (observer.name == name && observer.object == object);
    if (!wanted)
        return;
    auto* arrival = new Arrival { this, name, object, decodeUserInfo(hasUserInfo, dictionary) };
    g_dbus_connection_call(m_bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), senderUserKnown, arrival);
}

void GtkDistributedNotificationCenter::senderUserKnown(GObject* source, GAsyncResult* result, gpointer data)
{
    // Takes the arrival back first, so that every return below frees it.
    std::unique_ptr<Arrival> arrival(static_cast<Arrival*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply)
        return; // cancelled with the centre, or the sender left before it could be checked
    guint32 user = 0;
    g_variant_get(reply, "(u)", &user);
    if (user != getuid())
        return;
    arrival->center->deliver(*arrival);
}

void GtkDistributedNotificationCenter::deliver(const Arrival& arrival)
{
    // A handler may add observers, which can move the vector's elements: hence the index instead
    // of an iterator, and the copy that keeps the handler alive while it runs. The size is read
    // anew each round, so a matching observer added meanwhile gets this notification too.
    for (std::size_t i = 0; i < m_observers.size(); ++i) {
        if (m_observers[i].name == arrival.name && m_observers[i].object == arrival.object) {
            std::function<void(const UserInfo&)> handler = m_observers[i].handler;
            handler(arrival.userInfo);
        }
    }
}

} // namespace vesko::platform::gtk
