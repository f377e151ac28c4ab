// The wallpaper window on X11: an override-redirect window (x11_stacking.h) that keeps its own
// place in the stack: at the bottom, just above another program's desktop-icons window when the
// user chose so, or, lifted, above the windows and below the panels. It counts as uncovered while
// the windows above it leave part of it free.
#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/window_surface.h"
#include "platform/gtk/x11_stacking.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace vesko::platform::gtk {

class X11WindowSurface final : public WindowSurface {
public:
    // Realizes `window` and makes it unmanaged; null where the display is no X11 one.
    // `changed` runs shortly after the window manager changed the stack.
    static std::unique_ptr<X11WindowSurface> attach(GtkWindow* window, std::function<void()> changed);
    ~X11WindowSurface() override;
    X11WindowSurface(const X11WindowSurface&) = delete;
    X11WindowSurface& operator=(const X11WindowSurface&) = delete;

    // An unmanaged window keeps its hints for pagers and taskbars; its place is its own to keep.
    void setLayer(WindowLayer layer) override;
    void restack() override;
    void setFrame(Rect frame) override;
    SurveyOutcome survey() override;
    bool uncovered() const override { return m_stackVisible; }
    bool desktopIconsWindowFound() const override { return m_desktopIcons; }
    void setAboveDesktopIcons(bool above) override;

private:
    explicit X11WindowSurface(GtkWindow* window);
    X11Place place() const;

    GtkWindow* m_window;
    WindowLayer m_layer = WindowLayer::belowDesktop;
    std::unique_ptr<X11StackingWatch> m_stackWatch;
    SignalConnection m_shownEvent;
    bool m_stackVisible = false;
    bool m_desktopIcons = false;
    bool m_aboveDesktopIcons = false;
    int m_restacks = 0; // in a row, each undone before the next survey
};

} // namespace vesko::platform::gtk
