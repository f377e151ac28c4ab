// Reading the X11 stack for the judgement (x11_judgement.h): the top-level windows of the
// current workspace bottom to top, in the server's order or as the window manager paints them,
// each with its area and what it is to the wallpaper. Only the X11 sources include this header.
#pragma once

#include "platform/gtk/x11/x11_judgement.h"
#include "platform/gtk/x11/x11_xlib.h"

#include <iterator>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vesko::platform::gtk {

// The atoms the survey reads, interned at once.
struct Atoms {
    explicit Atoms(Display* display)
    {
        const char* names[] = { "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP",
            "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_DESKTOP",
            "_NET_CURRENT_DESKTOP", "_GTK_FRAME_EXTENTS", "_NET_CLIENT_LIST_STACKING" };
        Atom atoms[std::size(names)];
        XInternAtoms(display, const_cast<char**>(names), static_cast<int>(std::size(names)), False, atoms);
        wmState = atoms[0];
        windowType = atoms[1];
        desktopType = atoms[2];
        dockType = atoms[3];
        netWmState = atoms[4];
        hidden = atoms[5];
        wmDesktop = atoms[6];
        currentDesktop = atoms[7];
        frameExtents = atoms[8];
        clientListStacking = atoms[9];
    }
    Atom wmState, windowType, desktopType, dockType, netWmState, hidden, wmDesktop, currentDesktop,
        frameExtents, clientListStacking;
};

// One top-level window as it shows on the current workspace.
struct Shown : X11Shown {
    ::Window id = None;
    ::Window client = None; // the managed window inside it, if any
};

// What a mapped top-level window is, which changes only as windows are mapped, unmapped,
// restacked or moved to another workspace; its geometry is read afresh each time.
struct Known {
    ::Window client = None;
    bool shown = true; // not minimized, not on another workspace
    X11Role role = X11Role::other;
    bool drawsShadow = false; // its client draws its own frame (and shadow)
};

// What the surveys learnt of each top-level window, kept until the stack or the workspace
// changes.
struct KnownWindows {
    std::unordered_map<::Window, Known> windows;
    // The sibling each top-level window was last stacked on: a change is a restack (a window
    // minimized below a compositing manager's guard window, say), which may change what it is.
    std::unordered_map<::Window, ::Window> above;
    // The top-level window (frame) of each client in the window manager's stacking list.
    std::unordered_map<::Window, ::Window> topLevels;
};

// The windows below and above the wallpaper, and where the wallpaper lies (none while it is
// not mapped).
struct Stack {
    std::vector<Shown> below; // bottom to top
    std::vector<Shown> above;
    std::optional<cairo_rectangle_int_t> self;
};

// The stack in the server's order, the windows that are viewable on the current workspace.
Stack readStack(Display* display, ::Window self, const Atoms& atoms, KnownWindows* known = nullptr);
// The stack as a window manager paints it: its own stacking list of managed windows, bottom
// to top, with every unmanaged window above them.
Stack readManagedStack(Display* display, ::Window self, const Atoms& atoms, KnownWindows* known);

// The stack as the judgement takes it, with the areas cut out of the wallpaper's shape.
X11Stack judged(const Stack& stack, std::vector<cairo_rectangle_int_t> cut);

} // namespace vesko::platform::gtk
