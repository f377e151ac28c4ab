/*
 * Lets the running copies of the program find one another on the session bus and end one another.
 * CopyRegistration exports an object that tells its bundle path, then claims a bus name made with
 * the process number. DBusWorkspace lists the bus names, picks out such names and asks their
 * owners for the path; the resulting objects ask the bus again before they call a copy gone or
 * signal it. The bus calls block the caller for up to kQueryTimeoutMilliseconds each, and a failed
 * one is treated as a missing answer.
 */
#include "platform/gtk/workspace.h"

#include "platform/gtk/bus_names.h"

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace vesko::platform::gtk {

namespace {
    constexpr const char* kCopyIntrospection = "<node>"
                                               "  <interface name='app.vesko.Copy'>"
                                               "    <property name='BundlePath' type='s' access='read'/>"
                                               "  </interface>"
                                               "</node>";
    // A hung copy must not hold up this one's launch for long.
    constexpr int kQueryTimeoutMilliseconds = 500;
    // DBUS_NAME_FLAG_DO_NOT_QUEUE
    constexpr guint32 kDoNotQueue = 4;

    // Returns a reply the caller must release, or null when the call fails, times out or answers
    // with another type than replyType. A floating `parameters` is consumed.
    GVariant* busCall(GDBusConnection* bus, const char* method, GVariant* parameters, const char* replyType)
    {
        return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
            kQueryTimeoutMilliseconds, nullptr, nullptr);
    }

    // Serves methods that take a bus name and answer with one number; nullopt also covers a name
    // that nobody owns.
    std::optional<guint32> connectionNumber(GDBusConnection* bus, const char* method, const std::string& name)
    {
        g_autoptr(GVariant) reply = busCall(bus, method, g_variant_new("(s)", name.c_str()), "(u)");
        if (!reply)
            return std::nullopt;
        guint32 number = 0;
        g_variant_get(reply, "(u)", &number);
        return number;
    }

    GVariant* copyProperty(GDBusConnection*, const char*, const char*, const char*, const char* property,
        GError**, gpointer data)
    {
        if (g_strcmp0(property, kCopyBundlePathProperty) != 0)
            return nullptr;
        return g_variant_new_string(static_cast<std::string*>(data)->c_str());
    }

    const GDBusInterfaceVTable kCopyVTable = { nullptr, copyProperty, nullptr, {} };

    // A copy as it was when listed: name, process and path are fixed, and only isTerminated() and
    // forceTerminate() ask the bus again. It holds its own reference to the connection.
    class DBusRunningApplication final : public RunningApplication {
    public:
        DBusRunningApplication(GObjectPtr<GDBusConnection> bus, std::string name, std::int32_t pid,
            std::optional<std::string> bundlePath)
            : m_bus(std::move(bus))
            , m_name(std::move(name))
            , m_pid(pid)
            , m_bundlePath(std::move(bundlePath))
        {
        }

        std::int32_t processIdentifier() const override { return m_pid; }
        std::optional<std::string> bundlePath() const override { return m_bundlePath; }

        // Gone when its process is, or when it has given up its name (it is on its way out).
        bool isTerminated() const override
        {
            // Signal 0 only tests for the process. EPERM would mean that it exists, so ESRCH alone
            // settles the matter here.
            if (::kill(m_pid, 0) != 0 && errno == ESRCH)
                return true;
            return !stillThisCopy();
        }

        // SIGKILL, sent only while the process is still the one that owns this copy's name and
        // runs as this user; a pid file descriptor keeps the process from being swapped for
        // another between that check and the signal.
        void forceTerminate() override
        {
            int process = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
            // The process is gone or the kernel offers no such descriptor: nothing is sent, rather
            // than falling back on the bare number.
            if (process < 0)
                return;
            if (stillThisCopy())
                ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0);
            ::close(process);
        }

    private:
        bool stillThisCopy() const
        {
            std::optional<guint32> pid = connectionNumber(m_bus.get(), "GetConnectionUnixProcessID", m_name);
            std::optional<guint32> user = connectionNumber(m_bus.get(), "GetConnectionUnixUser", m_name);
            // A missing answer counts as no. With m_pid 4100, a name now owned by process 4200
            // fails too.
            return pid && *pid == guint32(m_pid) && user && *user == getuid();
        }

        GObjectPtr<GDBusConnection> m_bus;
        std::string m_name;
        std::int32_t m_pid;
        std::optional<std::string> m_bundlePath;
    };
} // namespace

CopyRegistration::CopyRegistration(
    GDBusConnection* sessionBus, const std::string& bundleIdentifier, std::string bundlePath)
    : m_bus(GObjectPtr<GDBusConnection>::retain(sessionBus))
    , m_bundlePath(std::move(bundlePath))
{
    std::optional<std::string> busName = busNameForBundleIdentifier(bundleIdentifier);
    if (!sessionBus || !busName)
        return;
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kCopyIntrospection, nullptr);
    // Exported before the name is claimed, so that whoever finds the name finds the object too.
    // GDBus keeps the pointer to m_bundlePath, which must stay in place until the object is
    // unregistered.
    m_object = g_dbus_connection_register_object(
        sessionBus, kCopyObjectPath, node->interfaces[0], &kCopyVTable, &m_bundlePath, nullptr, nullptr);
    // Owned at once and synchronously: a copy started right after this one must find it.
    std::string name = instanceBusName(*busName, static_cast<std::int32_t>(getpid()));
    g_autoptr(GVariant) reply
        = busCall(sessionBus, "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue), "(u)");
    guint32 result = 0;
    if (reply)
        g_variant_get(reply, "(u)", &result);
    // Any other result, or the 0 left by a missing reply, keeps m_name empty, and the destructor
    // then has no name to release.
    if (result == 1) // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
        m_name = std::move(name);
}

CopyRegistration::~CopyRegistration()
{
    // The name goes first, so that no copy finds it with its object already gone.
    if (!m_name.empty()) {
        g_autoptr(GVariant) reply
            = busCall(m_bus.get(), "ReleaseName", g_variant_new("(s)", m_name.c_str()), "(u)");
    }
    if (m_object)
        g_dbus_connection_unregister_object(m_bus.get(), m_object);
}

DBusWorkspace::DBusWorkspace(GDBusConnection* sessionBus, std::string ownBundlePath)
    : m_bus(GObjectPtr<GDBusConnection>::retain(sessionBus))
    , m_ownBundlePath(std::move(ownBundlePath))
{
}

std::vector<std::shared_ptr<RunningApplication>> DBusWorkspace::runningApplications(
    const std::string& bundleIdentifier) const
{
    std::vector<std::shared_ptr<RunningApplication>> copies;
    std::optional<std::string> busName = busNameForBundleIdentifier(bundleIdentifier);
    if (!m_bus || !busName)
        return copies;
    g_autoptr(GVariant) reply = busCall(m_bus.get(), "ListNames", nullptr, "(as)");
    if (!reply)
        return copies;
    g_autoptr(GVariantIter) names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const char* name = nullptr;
    while (g_variant_iter_next(names, "&s", &name)) {
        if (!instanceProcessIdentifier(name, *busName))
            continue;
        // The bus says who owns the name now. An owner that left after ListNames gives no answer,
        // and its name is skipped.
        std::optional<guint32> pid = connectionNumber(m_bus.get(), "GetConnectionUnixProcessID", name);
        if (!pid)
            continue;
        std::optional<std::string> bundlePath;
        // This process is not asked over the bus: the call could block the very thread that has to
        // answer it, until the timeout.
        if (*pid == guint32(getpid())) {
            copies.push_back(
                std::make_shared<DBusRunningApplication>(m_bus, name, std::int32_t(*pid), m_ownBundlePath));
            continue;
        }
        // NO_AUTO_START keeps the question from launching a program for a name that has just been
        // given up.
        g_autoptr(GVariant) property = g_dbus_connection_call_sync(m_bus.get(), name, kCopyObjectPath,
            "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", kCopyInterface, kCopyBundlePathProperty), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kQueryTimeoutMilliseconds, nullptr, nullptr);
        // Without a usable answer the copy is still listed, with no bundle path. Get wraps the
        // value in a variant, hence the second unpacking.
        if (property) {
            g_autoptr(GVariant) value = nullptr;
            g_variant_get(property, "(v)", &value);
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
                bundlePath = g_variant_get_string(value, nullptr);
        }
        copies.push_back(std::make_shared<DBusRunningApplication>(
            m_bus, name, static_cast<std::int32_t>(*pid), std::move(bundlePath)));
    }
    return copies;
}

} // namespace vesko::platform::gtk
