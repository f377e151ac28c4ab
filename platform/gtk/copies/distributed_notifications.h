// Notifications between processes of the user: the session-bus signal
// app.vesko.Notifications.Posted (s name, s object, b hasUserInfo, a{sv} userInfo) from
// /app/vesko/Notifications, sent to the whole bus (bus_names.h). User information travels as
// b, x (64-bit integers), d and s values; entries of any other type are dropped on arrival.
//
// A signal is delivered only after the bus has confirmed that its sender runs as the same Unix
// user as this process.
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/platform.h"

#include <memory>
#include <vector>

namespace vesko::platform::gtk {

// User information as the signal carries it, and back; the decoding drops what it cannot hold.
GVariant* encodeUserInfo(const UserInfo& userInfo);
UserInfo decodeUserInfo(gboolean hasUserInfo, GVariant* dictionary);

class GtkDistributedNotificationCenter final : public DistributedNotificationCenter {
public:
    // `sessionBus` may be null: then posts go nowhere and nothing arrives.
    // A notification that cannot be sent goes to `report`, a line for the log.
    GtkDistributedNotificationCenter(
        GDBusConnection* sessionBus, std::function<void(const std::string&)> report);
    ~GtkDistributedNotificationCenter() override;

    void addObserver(const std::string& name, const std::string& object,
        std::function<void(const UserInfo&)> handler) override;
    void post(const std::string& name, const std::string& object, const UserInfo& userInfo) override;

private:
    std::function<void(const std::string&)> m_report;
    struct Observer {
        std::string name;
        std::string object;
        std::function<void(const UserInfo&)> handler;
    };
    struct Arrival;

    void received(const char* sender, GVariant* parameters);
    static void senderUserKnown(GObject* source, GAsyncResult* result, gpointer data);
    void deliver(const Arrival& arrival);

    GObjectPtr<GDBusConnection> m_bus;
    GObjectPtr<GCancellable> m_cancellable;
    BusSubscription m_subscription;
    std::vector<Observer> m_observers;
};

} // namespace vesko::platform::gtk
