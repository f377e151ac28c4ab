// The X11 side of the wallpaper window's stacking, kept apart because Xlib's names collide
// with the platform layer's.
//
// The window is one of two kinds, chosen by what the running window manager announces:
//
// - Managed, a desktop-type window kept below, where the window manager lists desktop windows
//   among the types it supports. Compositing window managers (mutter, muffin, KWin, xfwm4,
//   marco) paint every unmanaged window above all managed ones, whatever the server's order
//   says, so only a window they manage can lie below the user's windows on screen. Its place
//   is asked of the window manager: a lower or raise request within the desktop layer, and for
//   a peek an ordinary window raised over the others, which keeps it below the panels. Window
//   managers honour such a request only from a window whose user time is newer than the
//   active window's, so each request carries the current server time.
// - Unmanaged (override-redirect), where the window manager does not keep desktop windows
//   below (i3 stacks them as ordinary windows) or no window manager runs. It keeps itself in
//   its place in the server's order: at the bottom, just above another program's desktop-icons
//   window when the user chose so, or, lifted, above the windows and below the panels. Where
//   no such place exists (i3 stacks its bar below a floating window that lies clear of it),
//   the lifted window goes on top with the panels below it cut out of its shape.
//
// Either way it keeps the desktop type and the skip-taskbar and skip-pager states for pagers
// and taskbars that read them, and a click through its empty input shape lands on what lies
// below (the root window and its menus, a desktop-icons window).
//
// What can be seen of it is worked out from the stacking order and the geometry of the
// windows above it (with a compositing window manager X reports every window as unobscured),
// each time the window manager restacks, moves, maps or unmaps a window: for a managed window
// the window manager's own stacking list, over which it paints the unmanaged windows; for an
// unmanaged one the server's order.
#pragma once

#include "platform/gtk/x11/x11_judgement.h"
#include "platform/gtk/x11/x11_window_manager.h"

#include <gdk/gdk.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesko::platform::gtk {

struct KnownWindows;

// Watches the stack for `window`: calls `changed` shortly after the window manager changed
// the stack, moved a window or switched workspaces; a burst of events brings one call, and
// calls come at most four times a second.
class X11StackingWatch {
public:
    // `managed` says which kind the window is (see above), and so which order holds it.
    X11StackingWatch(GdkWindow* window, bool managed, std::function<void()> changed);
    ~X11StackingWatch();
    X11StackingWatch(const X11StackingWatch&) = delete;
    X11StackingWatch& operator=(const X11StackingWatch&) = delete;

    // Reads the stack. Windows that are unmapped, minimized (hidden) or on another workspace
    // cover nothing. What each window is (its client, type and state) is remembered until
    // the stack or the workspace changes; only geometry is read every time.
    X11Survey survey(X11Place place);
    // Asks the window manager to put the managed window in its place within its layer: bottom
    // is a lower request, the others a raise (for belowPanels the window must be an ordinary
    // one). What each other window is comes from what the surveys learnt.
    void requestPlace(X11Place place);
    // Puts the unmanaged window in its place in the server's order, and gives it the shape
    // that place needs: the whole window, or, lifted where no place lies below every panel
    // and above every ordinary window, the window on top less the panels it would cover.
    void placeUnmanaged(X11Place place);
    // Cuts the panels that lie below the managed window out of its shape, for a window
    // manager that keeps the lifted window over them whatever it is asked. Whether the shape
    // changed.
    bool cutPanelsBelow();
    // Gives the window its whole shape again.
    void uncut();
    // Brings a survey shortly, as if the stack had changed: for a request the window manager
    // may refuse without a word.
    void surveySoon() { schedule(); }

private:
    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
    void schedule();
    bool setCut(std::vector<cairo_rectangle_int_t> cut, cairo_rectangle_int_t self);

    GdkWindow* m_window;
    GdkWindow* m_root;
    bool m_managed;
    std::function<void()> m_changed;
    std::unique_ptr<KnownWindows> m_known;
    guint m_timer = 0;
    gint64 m_lastSurvey = 0;
    std::vector<cairo_rectangle_int_t> m_cut; // cut out of the window's shape, in root coordinates
};

} // namespace vesko::platform::gtk
