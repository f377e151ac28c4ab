// The wallpaper window on X11, of the kind the running window manager calls for
// (x11_stacking.h): a managed desktop-type window that the window manager keeps below the
// others, or an unmanaged window that keeps its own place in the stack. Either lies at the
// bottom, just above another program's desktop-icons window when the user chose so, or,
// lifted, above the windows and below the panels. It can be seen while the windows above it
// leave part of it free.
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/window/window_surface.h"
#include "platform/gtk/x11/x11_stacking.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace vesko::platform::gtk {

class X11WindowSurface final : public WindowSurface {
public:
    // Realizes `window` and makes it of the kind the window manager calls for; null where the
    // display is no X11 one. `changed` runs shortly after the window manager changed the stack.
    static std::unique_ptr<X11WindowSurface> attach(GtkWindow* window, std::function<void()> changed);
    ~X11WindowSurface() override;
    X11WindowSurface(const X11WindowSurface&) = delete;
    X11WindowSurface& operator=(const X11WindowSurface&) = delete;

    // A managed window takes a new layer as the window manager maps it again; an unmanaged one
    // keeps its hints for pagers and taskbars, its place being its own to keep.
    void setLayer(WindowLayer layer) override;
    bool remapsForLayer() const override { return managed(); }
    void restack() override;
    void setFrame(Rect frame) override;
    SurveyOutcome survey() override;
    bool visible() const override { return m_stackVisible; }
    bool desktopIconsWindowFound() const override { return m_desktopIcons; }
    void setAboveDesktopIcons(bool above) override;
    bool surveysUnmapped() const override { return m_hiddenBelowIcons; }
    std::string description() const override;

private:
    X11WindowSurface(GtkWindow* window, X11WindowManager manager);
    X11Place place() const;
    bool managed() const { return m_manager.keepsDesktopBelow; }
    // What a managed window needs again each time the window manager has mapped it.
    void takenIn();
    void showAgain();
    // The window manager has placed the window at `frame`.
    void placedAt(Rect frame);

    GtkWindow* m_window;
    X11WindowManager m_manager;
    WindowLayer m_layer = WindowLayer::belowDesktop;
    Rect m_frame;
    std::unique_ptr<X11StackingWatch> m_stackWatch;
    SignalConnection m_shownEvent;
    SignalConnection m_configureEvent;
    static constexpr int kMostFrameAsks = 3;
    int m_frameAsks = 0; // since the layer last changed
    bool m_stackVisible = false;
    bool m_desktopIcons = false;
    bool m_aboveDesktopIcons = false;
    // Unmapped in place of lying below a desktop-icons window, where the window manager keeps
    // it above that window whatever it is asked.
    bool m_hiddenBelowIcons = false;
    int m_restacks = 0; // in a row, each undone before the next survey
};

} // namespace vesko::platform::gtk
