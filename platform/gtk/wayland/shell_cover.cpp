/*
 * Follows the owner of org.gnome.Shell on the given bus and keeps a list of the monitors reported
 * as covered. When the name gains an owner, a proxy is made asynchronously; once it is ready,
 * read() takes the property from the proxy's cache, and again at each property change. When the
 * owner goes, proxy and list are dropped. covers() answers from the stored list alone, without a
 * call on the bus.
 */
#include "platform/gtk/wayland/shell_cover.h"

#include <algorithm>

namespace vesko::platform::gtk {

namespace {
    constexpr const char* kShellName = "org.gnome.Shell";
    constexpr const char* kObjectPath = "/app/vesko/WallpaperCover";
    constexpr const char* kInterface = "app.vesko.WallpaperCover";
    constexpr const char* kProperty = "CoveredMonitors";
} // namespace

ShellCoverWatch::ShellCoverWatch(GDBusConnection* bus, std::function<void(const std::string&)> log)
    : m_bus(bus)
    , m_log(std::move(log))
{
    if (!m_bus)
        return;
    m_watch = g_bus_watch_name_on_connection(
        m_bus, kShellName, G_BUS_NAME_WATCHER_FLAGS_NONE, appeared, vanished, this, nullptr);
}

ShellCoverWatch::~ShellCoverWatch()
{
    // The callbacks hold a bare `this`, so the watch, an unfinished proxy call and the signal are
    // each cut off here. The cancelled call still reaches proxyMade(), which returns without
    // touching the object.
    if (m_watch)
        g_bus_unwatch_name(m_watch);
    if (m_cancellable)
        g_cancellable_cancel(m_cancellable.get());
    m_propertiesChanged.disconnect();
}

bool ShellCoverWatch::covers(Rect frame) const
{
    // The far edges are excluded, so neighbours never both claim a point: with monitors 1920 wide
    // at x 0 and x 1920, a frame of that width at 1920 has its middle at 2880 and falls on the
    // second only.
    const double x = frame.x + frame.width / 2;
    const double y = frame.y + frame.height / 2;
    return std::any_of(m_covered.begin(), m_covered.end(), [x, y](const Rect& monitor) {
        return x >= monitor.x && x < monitor.x + monitor.width && y >= monitor.y
            && y < monitor.y + monitor.height;
    });
}

std::optional<std::vector<Rect>> ShellCoverWatch::monitorsOf(GVariant* value)
{
    // An empty array is a real answer, no monitor covered, and differs from nullopt, which read()
    // takes as no extension answering. The type is checked first because the unpacking below needs
    // exactly four integers an entry.
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE("a(iiii)")))
        return std::nullopt;
    std::vector<Rect> monitors;
    const std::size_t count = std::min<std::size_t>(g_variant_n_children(value), kMaxMonitors);
    for (std::size_t i = 0; i < count; ++i) {
        gint32 x = 0, y = 0, width = 0, height = 0;
        g_variant_get_child(value, i, "(iiii)", &x, &y, &width, &height);
        if (width > 0 && height > 0)
            monitors.push_back({ double(x), double(y), double(width), double(height) });
    }
    return monitors;
}

void ShellCoverWatch::appeared(GDBusConnection*, const char*, const char*, gpointer data)
{
    auto* self = static_cast<ShellCoverWatch*>(data);
    if (self->m_cancellable)
        g_cancellable_cancel(self->m_cancellable.get());
    self->m_cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    // Bound to the name's owner: a signal from any other sender never reaches the proxy.
    g_dbus_proxy_new(self->m_bus, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, kShellName, kObjectPath,
        kInterface, self->m_cancellable.get(), proxyMade, self);
}

void ShellCoverWatch::vanished(GDBusConnection*, const char*, gpointer data)
{
    auto* self = static_cast<ShellCoverWatch*>(data);
    if (self->m_cancellable)
        g_cancellable_cancel(self->m_cancellable.get());
    self->m_propertiesChanged.disconnect();
    self->m_proxy.reset();
    if (!self->m_covered.empty()) {
        self->m_covered.clear();
        if (self->m_changed)
            self->m_changed();
    }
}

void ShellCoverWatch::proxyMade(GObject*, GAsyncResult* result, gpointer data)
{
    g_autoptr(GError) error = nullptr;
    GDBusProxy* proxy = g_dbus_proxy_new_finish(result, &error);
    // Must come before `data` is used: after a cancel from the destructor it points to a destroyed
    // object.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return; // the watch is gone, or the name changed hands
    auto* self = static_cast<ShellCoverWatch*>(data);
    if (!proxy) {
        self->read();
        return;
    }
    self->m_proxy = GObjectPtr<GDBusProxy>::adopt(proxy);
    self->m_propertiesChanged = connectSignal<void(GDBusProxy*, GVariant*, GStrv)>(
        proxy, "g-properties-changed", [self](GDBusProxy*, GVariant*, GStrv) { self->read(); });
    self->read();
}

void ShellCoverWatch::read()
{
    g_autoptr(GVariant) value
        = m_proxy ? g_dbus_proxy_get_cached_property(m_proxy.get(), kProperty) : nullptr;
    std::optional<std::vector<Rect>> monitors = monitorsOf(value);
    if (!monitors) {
        // Each message is logged at most once. The advice to enable the extension is also withheld
        // once it has answered, so a later loss of the property stays quiet.
        if (!m_toldOff && !m_toldOn)
            m_log("GNOME Shell shows no other program its windows: windows of Wayland programs over the "
                  "wallpaper pause it only with its GNOME Shell extension on (gnome-extensions enable "
                + std::string(kShellCoverExtension) + ")");
        m_toldOff = true;
        monitors.emplace();
    } else if (!m_toldOn) {
        m_toldOn = true;
        m_log("GNOME Shell's extension " + std::string(kShellCoverExtension)
            + " says which screens a maximized or fullscreen window covers: the wallpaper pauses under the "
              "windows of Wayland programs too");
    }
    if (*monitors == m_covered)
        return;
    m_covered = std::move(*monitors);
    if (m_changed)
        m_changed();
}

} // namespace vesko::platform::gtk
