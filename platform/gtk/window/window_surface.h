// What differs in the wallpaper window from one kind of display to another: how it takes its
// layer, its place in the stack and its frame, and what it knows of being covered. The window
// (window.h) keeps the rest and picks one surface when it is made:
//
//   LayerShellSurface (wayland/layer_shell_surface.h)  a layer-shell surface, on Wayland with the layer shell
//   X11WindowSurface (x11/x11_window_surface.h)        a desktop window or an override-redirect one on X11
//   ManagedWindowSurface (window/window.cpp)           an ordinary window that a window manager places
#pragma once

#include "platform/platform.h"

#include <gtk/gtk.h>

#include <string>

namespace vesko::platform::gtk {

// What a survey of the other windows found.
enum class SurveyOutcome {
    unchanged, // nothing the delegate must hear of but a change of what can be seen
    desktopIconsChanged, // a desktop-icons window came or went: the delegate hears of it
    restacked, // the window was out of place and is being put back; a survey follows
};

class WindowSurface {
public:
    virtual ~WindowSurface() = default;
    // Puts the window on `layer`; at once where the surface can, else at the next map.
    virtual void setLayer(WindowLayer layer) = 0;
    // Whether a change of layer needs the window unmapped and mapped again to take effect.
    virtual bool remapsForLayer() const { return false; }
    // Puts the window in its place in the stack, as its layer and the icons choice say.
    virtual void restack() = 0;
    virtual void setFrame(Rect frame) = 0;
    // Reads the other windows, where the surface can; main thread, with the window mapped.
    virtual SurveyOutcome survey() { return SurveyOutcome::unchanged; }
    // Whether part of the surface can be seen, as far as what it knows of other windows tells
    // (Window::occlusionStateVisible, with the screen and the shell cover).
    virtual bool visible() const { return true; }
    virtual bool canLieBelowWindows() const { return true; }
    virtual bool desktopIconsWindowFound() const { return false; }
    virtual void setAboveDesktopIcons(bool) { }
    // Whether the surface surveys the other windows while its own window is not mapped.
    virtual bool surveysUnmapped() const { return false; }
    // The container the page's view goes in: null for the window itself.
    virtual GtkContainer* contentParent() const { return nullptr; }
    // What kind of window the surface made, for the log; empty where there is nothing to say.
    virtual std::string description() const { return {}; }
};

// The window-manager hints of an ordinary window on `layer`, and its geometry: the surfaces
// that a window manager sees (or once saw, before the window became unmanaged) share them.
void setManagedHints(GtkWindow* window, WindowLayer layer);
void moveAndSize(GtkWindow* window, Rect frame);
// moveAndSize, and the same request once more on the realized window itself: GTK sends none for
// the geometry it asked for last, whatever the window manager made of it.
void askForFrameAgain(GtkWindow* window, Rect frame);

} // namespace vesko::platform::gtk
