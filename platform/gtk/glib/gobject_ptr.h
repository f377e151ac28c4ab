// Owners for the C objects of GLib, GIO and GTK: references, signal connections, bus
// subscriptions. Every handler the port connects lives in one of these, held by the object whose
// method it calls, so a handler can never run after its object is gone.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>

#include <functional>
#include <utility>

namespace vesko::platform::gtk {

// A C++ value carried through a GLib callback's user data: `box` moves it to the heap,
// `unboxed` reads it in the callback, `takeBoxed` moves it back out and frees the box (for a
// callback that runs once), and `freeBoxed<T>` is the destroy notify that frees it otherwise.
template <typename T> gpointer box(T value)
{
    return new T(std::move(value));
}
template <typename T> T& unboxed(gpointer data)
{
    return *static_cast<T*>(data);
}
template <typename T> T takeBoxed(gpointer data)
{
    T* boxed = static_cast<T*>(data);
    T value = std::move(*boxed);
    delete boxed;
    return value;
}
template <typename T> void freeBoxed(gpointer data)
{
    delete static_cast<T*>(data);
}

// One strong reference to a GObject.
template <typename T> class GObjectPtr {
public:
    GObjectPtr() = default;
    ~GObjectPtr() { reset(); }

    // Takes over a reference the caller already owns (a "transfer full" result).
    static GObjectPtr adopt(T* object)
    {
        GObjectPtr pointer;
        pointer.m_object = object;
        return pointer;
    }
    // Takes a reference of its own; a floating reference (a new widget) is sunk.
    static GObjectPtr retain(T* object)
    {
        if (object)
            g_object_ref_sink(object);
        return adopt(object);
    }

    GObjectPtr(const GObjectPtr& other)
        : m_object(other.m_object)
    {
        if (m_object)
            g_object_ref(m_object);
    }
    GObjectPtr(GObjectPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GObjectPtr& operator=(GObjectPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    void reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            g_object_unref(object);
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// A signal handler connected to a GObject, disconnected when this owner ends (unless the object
// has ended first, which a weak reference tells).
class SignalConnection {
public:
    SignalConnection() { g_weak_ref_init(&m_instance, nullptr); }
    SignalConnection(gpointer instance, gulong id)
        : m_id(id)
    {
        g_weak_ref_init(&m_instance, instance);
    }
    SignalConnection(SignalConnection&& other) noexcept
        : m_id(std::exchange(other.m_id, 0))
    {
        gpointer instance = g_weak_ref_get(&other.m_instance);
        g_weak_ref_init(&m_instance, instance);
        g_weak_ref_set(&other.m_instance, nullptr);
        if (instance)
            g_object_unref(instance);
    }
    SignalConnection& operator=(SignalConnection&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            m_id = std::exchange(other.m_id, 0);
            gpointer instance = g_weak_ref_get(&other.m_instance);
            g_weak_ref_set(&m_instance, instance);
            g_weak_ref_set(&other.m_instance, nullptr);
            if (instance)
                g_object_unref(instance);
        }
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection()
    {
        disconnect();
        g_weak_ref_clear(&m_instance);
    }

    void disconnect()
    {
        if (gpointer instance = g_weak_ref_get(&m_instance)) {
            if (m_id)
                g_signal_handler_disconnect(instance, m_id);
            g_object_unref(instance);
        }
        g_weak_ref_set(&m_instance, nullptr);
        m_id = 0;
    }

private:
    GWeakRef m_instance;
    gulong m_id = 0;
};

namespace detail {
    template <typename Signature> struct SignalHandler;
    template <typename Result, typename... Arguments> struct SignalHandler<Result(Arguments...)> {
        std::function<Result(Arguments...)> function;
        static Result call(Arguments... arguments, gpointer data)
        {
            return static_cast<SignalHandler*>(data)->function(arguments...);
        }
        static void destroy(gpointer data, GClosure*) { delete static_cast<SignalHandler*>(data); }
    };
} // namespace detail

// Connects `function` to `signal` of `instance`. `Signature` is the C handler's signature
// without its trailing user-data pointer, for instance void(WebKitWebView*, WebKitLoadEvent).
// With G_CONNECT_AFTER the function runs after the signal's default handler.
template <typename Signature>
SignalConnection connectSignal(gpointer instance, const char* signal, std::function<Signature> function,
    GConnectFlags flags = GConnectFlags(0))
{
    using Handler = detail::SignalHandler<Signature>;
    auto* handler = new Handler { std::move(function) };
    gulong id = g_signal_connect_data(
        instance, signal, G_CALLBACK(&Handler::call), handler, &Handler::destroy, flags);
    return SignalConnection(instance, id);
}

// A subscription to a D-Bus signal, ended with its owner.
class BusSubscription {
public:
    BusSubscription() = default;
    BusSubscription(GDBusConnection* connection, guint id)
        : m_connection(GObjectPtr<GDBusConnection>::retain(connection))
        , m_id(id)
    {
    }
    BusSubscription(BusSubscription&& other) noexcept
        : m_connection(std::move(other.m_connection))
        , m_id(std::exchange(other.m_id, 0))
    {
    }
    BusSubscription& operator=(BusSubscription&& other) noexcept
    {
        std::swap(m_connection, other.m_connection);
        std::swap(m_id, other.m_id);
        return *this;
    }
    ~BusSubscription()
    {
        if (m_connection && m_id)
            g_dbus_connection_signal_unsubscribe(m_connection.get(), m_id);
    }

private:
    GObjectPtr<GDBusConnection> m_connection;
    guint m_id = 0;
};

// Subscribes `function` to a D-Bus signal; any filter given as nullptr matches everything. It
// receives the sender's unique name and the signal's parameters.
BusSubscription subscribeSignal(GDBusConnection* connection, const char* sender, const char* interface,
    const char* member, const char* path,
    std::function<void(const char* sender, GVariant* parameters)> function);

} // namespace vesko::platform::gtk
