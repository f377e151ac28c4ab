// Other programs' windows as a Wayland compositor lists them to taskbars (the wlr
// foreign-toplevel management protocol): for each window its outputs and whether it is
// maximized, minimized, fullscreen or focused; never where it lies, how it is stacked or which
// workspace shows it. KWin lists them instead with its own protocol (Plasma's window
// management), and only to the programs whose desktop entry names that protocol in
// X-KDE-Wayland-Interfaces: for each window whether it is maximized, minimized, fullscreen or
// focused, and whether the desktop is being shown.
//
// The list shares GDK's connection and its event queue, so its events arrive while GTK
// dispatches, on the main thread; a change is reported once the main loop is idle, one report
// for a burst of events.
#pragma once

#include <functional>
#include <memory>
#include <string>

struct wl_display;
struct wl_output;

namespace vesko::platform::gtk {

class WaylandToplevels {
public:
    // `changed` runs after the compositor has reported new states or outputs of its windows;
    // `log` receives one line, once the compositor's globals are known, on what the wallpaper
    // goes by: the list, and `swayTree` when sway's own account of where its windows lie is read
    // beside it.
    WaylandToplevels(wl_display* display, std::function<void(const std::string&)> log,
        std::function<void()> changed, bool swayTree = false);
    ~WaylandToplevels();
    WaylandToplevels(const WaylandToplevels&) = delete;
    WaylandToplevels& operator=(const WaylandToplevels&) = delete;

    // Whether the focused window on `output` is fullscreen, or maximized and `maximizedCovers`.
    // False while the compositor offers no list or has not sent it yet.
    bool focusedWindowFills(wl_output* output, bool maximizedCovers) const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace vesko::platform::gtk
