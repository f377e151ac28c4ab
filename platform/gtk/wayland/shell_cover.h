// What GNOME Shell says of the windows over the wallpaper. On a GNOME Wayland session the
// wallpaper is an X11 window through XWayland, and X11 shows it only the other X11 windows; the
// shell gives its own window list to no other program. The wallpaper's GNOME Shell extension
// (bundle/gnome-shell/) puts on the shell's session-bus connection the object
// /app/vesko/WallpaperCover, whose property CoveredMonitors (a(iiii)) holds the geometry of each
// monitor on which a maximized or fullscreen window shows. The watch follows it: it reads the
// property from the owner of org.gnome.Shell alone, and says once in the log whether the
// extension answers.
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/platform.h"

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesko::platform::gtk {

inline constexpr const char* kShellCoverExtension = "wallpaper-cover@app.vesko";

class ShellCoverWatch {
public:
    // No more monitors than this are taken from the property.
    static constexpr std::size_t kMaxMonitors = 16;

    ShellCoverWatch(GDBusConnection* bus, std::function<void(const std::string&)> log);
    ~ShellCoverWatch();
    ShellCoverWatch(const ShellCoverWatch&) = delete;
    ShellCoverWatch& operator=(const ShellCoverWatch&) = delete;

    // Runs whenever what covers() answers may have changed.
    void setChanged(std::function<void()> changed) { m_changed = std::move(changed); }
    // Whether a covered monitor holds the middle of `frame`.
    bool covers(Rect frame) const;

    // The monitors a value of the property names; none when it is not an a(iiii).
    static std::optional<std::vector<Rect>> monitorsOf(GVariant* value);

private:
    static void appeared(GDBusConnection*, const char*, const char*, gpointer data);
    static void vanished(GDBusConnection*, const char*, gpointer data);
    static void proxyMade(GObject*, GAsyncResult* result, gpointer data);
    void read();

    GDBusConnection* m_bus;
    std::function<void(const std::string&)> m_log;
    std::function<void()> m_changed;
    guint m_watch = 0;
    GObjectPtr<GCancellable> m_cancellable;
    GObjectPtr<GDBusProxy> m_proxy;
    SignalConnection m_propertiesChanged;
    std::vector<Rect> m_covered;
    bool m_toldOn = false;
    bool m_toldOff = false;
};

} // namespace vesko::platform::gtk
