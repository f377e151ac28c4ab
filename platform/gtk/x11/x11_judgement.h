// What the X11 stack says of the wallpaper: whether any of it can be seen, whether another
// program's desktop icons cover the screen, and whether it lies where it should. A judgement
// of a stack read elsewhere (x11_survey.h), with nothing of X in it, so that small stacks can
// test it.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <vector>

namespace vesko::platform::gtk {

enum class X11Place {
    bottom, // below every other window
    aboveDesktopIcons, // just above the highest desktop-type window, below every other
    belowPanels, // above every managed window but docks and panels
};

struct X11Survey {
    bool visible = false; // part of the window is not covered by a window above it
    bool desktopIcons = false; // another desktop-type window covers most of the screen
    bool misplaced = false; // the window is not where `place` puts it
};

// What a window of the stack is to the wallpaper.
enum class X11Role {
    other, // an ordinary window, or one that is not managed
    desktop, // a desktop-type window: another program's desktop icons, or the wallpaper's kind
    dock, // a panel or dock
};

// One top-level window of the current workspace as the judgement sees it: the area it covers
// (a client-side frame's shadow left out), and whether the window manager manages it.
struct X11Shown {
    cairo_rectangle_int_t area {};
    bool managed = false;
    X11Role role = X11Role::other;
};

// The windows below and above the wallpaper, each bottom to top, the wallpaper's own area
// (none while it is not mapped) and the areas cut out of its shape, in the same coordinates.
struct X11Stack {
    std::vector<X11Shown> below;
    std::vector<X11Shown> above;
    std::optional<cairo_rectangle_int_t> self;
    std::vector<cairo_rectangle_int_t> cut;
};

// What the stack says of the wallpaper, a `managed` window or not, that is meant to lie at
// `place` on a screen of the given size: what lies off the screen or is cut out of the
// wallpaper's shape is seen by nobody and covers nothing; an unmapped managed window still learns whether a
// desktop-icons window covers most of the screen it would cover.
X11Survey judgeStack(const X11Stack& stack, cairo_rectangle_int_t screen, X11Place place, bool managed);

// The area of a window whose client draws its own frame, with the frame extents it announces
// (left, right, top, bottom) taken off; the area as it is for extents that leave nothing.
cairo_rectangle_int_t withoutShadow(cairo_rectangle_int_t area, int left, int right, int top, int bottom);

} // namespace vesko::platform::gtk
