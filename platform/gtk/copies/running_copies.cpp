#include "platform/gtk/copies/running_copies.h"

#include "platform/bundle_info.h"
#include "platform/gtk/storage/bundle.h"
#include "platform/linux/bus_names.h"
#include "platform/linux/regular_file.h"
#include "util/posix_file.h"

#include <cerrno>
#include <csignal>
#include <map>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace vesko::platform::gtk {

namespace {
    constexpr const char* kCopyIntrospection = "<node>"
                                               "  <interface name='app.vesko.Copy'>"
                                               "    <property name='BundlePath' type='s' access='read'/>"
                                               "    <method name='Reopen'/>"
                                               "  </interface>"
                                               "</node>";
    // A hung copy must not hold up this one's launch for long.
    constexpr int kQueryTimeoutMilliseconds = 500;
    // A copy that does not answer (stopped, or hung) is taken over as any other copy is.
    constexpr int kReopenTimeoutMilliseconds = 1000;
    // DBUS_NAME_FLAG_DO_NOT_QUEUE
    constexpr guint32 kDoNotQueue = 4;

    // A call of the bus itself; none when it failed, and then `why` (if given) says why.
    GVariant* busCall(GDBusConnection* bus, const char* method, GVariant* parameters, const char* replyType,
        std::string* why = nullptr)
    {
        g_autoptr(GError) error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
            kQueryTimeoutMilliseconds, nullptr, &error);
        if (!reply && why)
            *why = error ? error->message : "no reply";
        return reply;
    }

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
        if (g_strcmp0(property, os::kCopyBundlePathProperty) != 0)
            return nullptr;
        return g_variant_new_string(static_cast<CopyRegistration::State*>(data)->bundlePath.c_str());
    }

    // The file a process runs, by device and inode: the same program opened again runs the
    // same file, a rebuilt or updated one another.
    std::optional<std::pair<dev_t, ino_t>> programFile(const std::string& process)
    {
        struct stat info { };
        if (::stat(("/proc/" + process + "/exe").c_str(), &info) != 0)
            return std::nullopt;
        return std::pair { info.st_dev, info.st_ino };
    }

    // Only this program, opened again, may ask: the caller's process must run this process's
    // own file.
    void copyMethod(GDBusConnection* bus, const char* sender, const char*, const char*, const char* method,
        GVariant*, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* registration = static_cast<CopyRegistration::State*>(data);
        std::optional<guint32> pid
            = sender ? connectionNumber(bus, "GetConnectionUnixProcessID", sender) : std::nullopt;
        const std::optional<std::pair<dev_t, ino_t>> own = programFile("self");
        if (g_strcmp0(method, os::kCopyReopenMethod) != 0 || !pid || !own
            || programFile(std::to_string(*pid)) != own || !registration->reopen) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.AccessDenied", "only this program may ask");
            return;
        }
        // A copy on its way out (or not yet launched) says so, and the launch takes over.
        if (!registration->reopen()) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.Failed", "this copy is not running");
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    const GDBusInterfaceVTable kCopyVTable = { copyMethod, copyProperty, nullptr, {} };

    // The real and effective user of a process, from the Uid line of its status file.
    std::optional<std::pair<uid_t, uid_t>> processUsers(std::int32_t pid)
    {
        std::variant<std::string, os::FileProblem> status
            = os::readRegularFile("/proc/" + std::to_string(pid) + "/status", 64 * 1024);
        const std::string* text = std::get_if<std::string>(&status);
        if (!text)
            return std::nullopt;
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.starts_with("Uid:"))
                continue;
            std::istringstream fields(line.substr(4));
            unsigned long real = 0;
            unsigned long effective = 0;
            if (!(fields >> real >> effective))
                return std::nullopt;
            return std::pair { static_cast<uid_t>(real), static_cast<uid_t>(effective) };
        }
        return std::nullopt;
    }

    std::optional<std::string> infoText(const os::InfoDictionary& info, const char* key)
    {
        auto found = info.find(key);
        return found == info.end() ? std::nullopt : platform::infoText(std::optional<Value>(found->second));
    }

    // The BundlePath each of `names` answers, all asked at once and waited for together, for
    // kQueryTimeoutMilliseconds in all (each call's own timeout): anyone may own a copy's name and
    // never answer, and the launch waits for these answers. Those that do not answer in time are
    // left out.
    std::map<std::string, std::string> askBundlePaths(
        GDBusConnection* bus, const std::vector<std::string>& names)
    {
        struct Asked {
            std::map<std::string, std::string> paths;
            std::size_t waiting = 0;
        } asked;
        if (names.empty())
            return asked.paths;
        // The answers, and the timeouts of the calls that get none, come to a context of this
        // call's own, so that nothing else runs meanwhile.
        g_autoptr(GMainContext) context = g_main_context_new();
        g_main_context_push_thread_default(context);
        struct Call {
            Asked* asked;
            std::string name;
        };
        for (const std::string& name : names) {
            ++asked.waiting;
            g_dbus_connection_call(
                bus, name.c_str(), os::kCopyObjectPath, "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", os::kCopyInterface, os::kCopyBundlePathProperty), G_VARIANT_TYPE("(v)"),
                G_DBUS_CALL_FLAGS_NO_AUTO_START, kQueryTimeoutMilliseconds, nullptr,
                +[](GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<Call> call(static_cast<Call*>(data));
                    --call->asked->waiting;
                    g_autoptr(GVariant) property
                        = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                    if (!property)
                        return;
                    g_autoptr(GVariant) value = nullptr;
                    g_variant_get(property, "(v)", &value);
                    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
                        call->asked->paths[call->name] = g_variant_get_string(value, nullptr);
                },
                new Call { &asked, name });
        }
        // Every call ends, answered or timed out, before `asked` goes.
        while (asked.waiting > 0)
            g_main_context_iteration(context, TRUE);
        g_main_context_pop_thread_default(context);
        return asked.paths;
    }

    class GtkRunningApplication final : public RunningApplication {
    public:
        GtkRunningApplication(GObjectPtr<GDBusConnection> bus, std::string name, std::int32_t pid,
            std::optional<std::string> bundlePath, std::string bundleIdentifier,
            GtkRunningCopies::Report report)
            : m_bus(std::move(bus))
            , m_name(std::move(name))
            , m_pid(pid)
            , m_bundlePath(std::move(bundlePath))
            , m_bundleIdentifier(std::move(bundleIdentifier))
            , m_report(std::move(report))
        {
        }

        std::int32_t processIdentifier() const override { return m_pid; }
        const std::string& busName() const { return m_name; }
        std::optional<std::string> bundlePath() const override { return m_bundlePath; }

        // Gone when its process is, or when it has given up its name (it is on its way out).
        bool isTerminated() const override
        {
            if (::kill(m_pid, 0) != 0 && errno == ESRCH)
                return true;
            return !stillOwnsName();
        }

        // The bus names a process by the identifier it had when it connected, and any process of
        // this user can own a copy's name: neither proves that the process is a copy. So the
        // process is held by a pid file descriptor first, and then shown to be a copy: it runs as
        // this user the executable of a bundle with this bundle identifier, and still owns the
        // name. The descriptor then still refers to a living process, so the pid looked at was
        // not reused meanwhile, and the signal goes through that descriptor. Anything else is left
        // running, and the log says which process was ended or spared, and why.
        void forceTerminate() override
        {
            FileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0)));
            if (process.get() < 0)
                return; // it has ended
            std::string executable;
            std::optional<std::string> refusal = whyNotACopy(executable);
            if (!refusal && !stillOwnsName())
                refusal = "it no longer owns the copy's bus name";
            if (::syscall(SYS_pidfd_send_signal, process.get(), 0, nullptr, 0) != 0)
                return; // it has ended, and the pid may now be another process's
            if (refusal) {
                report("left process " + std::to_string(m_pid) + " running: " + *refusal);
                return;
            }
            if (::syscall(SYS_pidfd_send_signal, process.get(), SIGKILL, nullptr, 0) == 0)
                report("ended the other copy " + std::to_string(m_pid) + " (" + executable
                    + ") with SIGKILL: it had not quit when asked");
            else
                report("could not end the other copy " + std::to_string(m_pid) + ": "
                    + std::system_category().message(errno));
        }

        // Why the process is not proven a copy of this application; none when it is.
        std::optional<std::string> whyNotACopy(std::string& executable) const
        {
            std::optional<std::pair<uid_t, uid_t>> users = processUsers(m_pid);
            if (!users)
                return "its user cannot be read";
            if (users->first != getuid() || users->second != getuid())
                return "it runs as another user";

            std::error_code error;
            std::filesystem::path program
                = std::filesystem::read_symlink("/proc/" + std::to_string(m_pid) + "/exe", error);
            if (error)
                return "its program cannot be read";
            executable = program.string();
            std::filesystem::path folder = program.parent_path();
            if (folder.filename() != "Linux" || folder.parent_path().filename() != "Contents")
                return "its program " + executable + " is not the executable of an application bundle";
            std::filesystem::path bundle = bundlePathOfExecutable(program);
            std::variant<os::InfoDictionary, std::string> info
                = os::readInfoPlist(bundle / "Contents" / "Info.plist");
            const os::InfoDictionary* dictionary = std::get_if<os::InfoDictionary>(&info);
            if (!dictionary || infoText(*dictionary, kIdentifierKey) != m_bundleIdentifier)
                return "its program " + executable + " belongs to no bundle with the identifier "
                    + m_bundleIdentifier;
            if (os::bundleExecutableName(*dictionary) != program.filename().string())
                return "its program " + executable + " is not its bundle's executable";
            return std::nullopt;
        }

    private:
        bool stillOwnsName() const
        {
            std::optional<guint32> pid = connectionNumber(m_bus.get(), "GetConnectionUnixProcessID", m_name);
            std::optional<guint32> user = connectionNumber(m_bus.get(), "GetConnectionUnixUser", m_name);
            return pid && *pid == guint32(m_pid) && user && *user == getuid();
        }

        void report(const std::string& line) const
        {
            if (m_report)
                m_report(line);
        }

        GObjectPtr<GDBusConnection> m_bus;
        std::string m_name;
        std::int32_t m_pid;
        std::optional<std::string> m_bundlePath;
        std::string m_bundleIdentifier;
        GtkRunningCopies::Report m_report;
    };
} // namespace

CopyRegistration::CopyRegistration(GDBusConnection* sessionBus, const std::string& bundleIdentifier,
    std::string bundlePath, const std::function<void(const std::string&)>& report)
    : m_bus(GObjectPtr<GDBusConnection>::retain(sessionBus))
    , m_state(std::make_unique<State>())
{
    m_state->bundlePath = std::move(bundlePath);
    std::optional<std::string> busName = os::busNameForBundleIdentifier(bundleIdentifier);
    if (!sessionBus || !busName)
        return;
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kCopyIntrospection, nullptr);
    g_autoptr(GError) error = nullptr;
    m_object = g_dbus_connection_register_object(
        sessionBus, os::kCopyObjectPath, node->interfaces[0], &kCopyVTable, m_state.get(), nullptr, &error);
    if (!m_object)
        report(std::string("could not offer this copy's bundle path on the session bus: ") + error->message);
    // Owned at once and synchronously: a copy started right after this one must find it.
    std::string name = os::instanceBusName(*busName, static_cast<std::int32_t>(getpid()));
    std::string why;
    g_autoptr(GVariant) reply
        = busCall(sessionBus, "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue), "(u)", &why);
    guint32 result = 0;
    if (reply)
        g_variant_get(reply, "(u)", &result);
    if (result == 1) // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
        m_name = std::move(name);
    else
        report("could not own the bus name " + name + " (" + (reply ? "another process owns it" : why)
            + "); a copy started later will not find this one");
}

CopyRegistration::~CopyRegistration()
{
    if (!m_name.empty()) {
        g_autoptr(GVariant) reply
            = busCall(m_bus.get(), "ReleaseName", g_variant_new("(s)", m_name.c_str()), "(u)");
    }
    if (m_object)
        g_dbus_connection_unregister_object(m_bus.get(), m_object);
}

GtkRunningCopies::GtkRunningCopies(GDBusConnection* sessionBus, std::string ownBundlePath, Report report)
    : m_bus(GObjectPtr<GDBusConnection>::retain(sessionBus))
    , m_ownBundlePath(std::move(ownBundlePath))
    , m_report(std::move(report))
{
}

std::vector<GtkRunningCopies::NamedCopy> GtkRunningCopies::namedCopies(
    const std::string& bundleIdentifier) const
{
    std::vector<NamedCopy> found;
    std::optional<std::string> busName = os::busNameForBundleIdentifier(bundleIdentifier);
    if (!m_bus || !busName)
        return found;
    g_autoptr(GVariant) reply = busCall(m_bus.get(), "ListNames", nullptr, "(as)");
    if (!reply)
        return found;
    g_autoptr(GVariantIter) names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const char* name = nullptr;
    while (g_variant_iter_next(names, "&s", &name)) {
        if (!os::instanceProcessIdentifier(name, *busName))
            continue;
        // The bus itself answers these, at once.
        if (std::optional<guint32> pid = connectionNumber(m_bus.get(), "GetConnectionUnixProcessID", name))
            found.push_back({ name, static_cast<std::int32_t>(*pid) });
    }
    return found;
}

std::vector<std::shared_ptr<RunningApplication>> GtkRunningCopies::runningApplications(
    const std::string& bundleIdentifier) const
{
    const std::vector<NamedCopy> found = namedCopies(bundleIdentifier);
    std::vector<std::string> others;
    for (const NamedCopy& copy : found) {
        if (copy.pid != getpid())
            others.push_back(copy.name);
    }
    std::map<std::string, std::string> bundlePaths = askBundlePaths(m_bus.get(), others);
    std::vector<std::shared_ptr<RunningApplication>> copies;
    for (const NamedCopy& copy : found) {
        std::optional<std::string> bundlePath;
        if (copy.pid == getpid())
            bundlePath = m_ownBundlePath;
        else if (auto known = bundlePaths.find(copy.name); known != bundlePaths.end())
            bundlePath = known->second;
        copies.push_back(std::make_shared<GtkRunningApplication>(
            m_bus, copy.name, copy.pid, std::move(bundlePath), bundleIdentifier, m_report));
    }
    return copies;
}

std::optional<std::int32_t> GtkRunningCopies::reopenSameProgram(const std::string& bundleIdentifier) const
{
    const std::optional<std::pair<dev_t, ino_t>> own = programFile("self");
    if (!own)
        return std::nullopt;
    for (const std::shared_ptr<RunningApplication>& copy : provenCopies(bundleIdentifier)) {
        auto& running = static_cast<GtkRunningApplication&>(*copy);
        if (programFile(std::to_string(running.processIdentifier())) != own)
            continue;
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_sync(m_bus.get(), running.busName().c_str(),
            os::kCopyObjectPath, os::kCopyInterface, os::kCopyReopenMethod, nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NONE, kReopenTimeoutMilliseconds, nullptr, &error);
        if (reply)
            return running.processIdentifier();
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<RunningApplication>> GtkRunningCopies::provenCopies(
    const std::string& bundleIdentifier) const
{
    // Proven by their processes alone: their bundle paths are not asked for, so that a name
    // whose owner never answers holds up nothing here.
    std::vector<std::shared_ptr<RunningApplication>> proven;
    for (const NamedCopy& named : namedCopies(bundleIdentifier)) {
        if (named.pid == getpid())
            continue;
        auto copy = std::make_shared<GtkRunningApplication>(
            m_bus, named.name, named.pid, std::nullopt, bundleIdentifier, m_report);
        std::string executable;
        if (!copy->whyNotACopy(executable))
            proven.push_back(std::move(copy));
    }
    return proven;
}

} // namespace vesko::platform::gtk
