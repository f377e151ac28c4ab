// The wallpaper window as a layer-shell surface, on Wayland compositors that offer the layer
// shell (sway and the other wlroots compositors, KDE's).
//
// At rest the surface lies on the bottom layer: above the background layer, where programs
// such as swaybg put a still picture, and below every window. (Within one layer the order is
// the compositor's; sway draws the newest surface lowest, so on the background layer the scene
// would lie under a background program started before it.) Lifted it moves to the top
// layer, above windows, where panels are too. In both it keeps out of the zones that panels
// reserve (exclusive zone 0), so that a panel stays in view whichever of the two the
// compositor draws first; the scene then covers the screen but for those zones, the same
// area at rest and lifted. A fullscreen window hides both layers.
//
// The compositor tells no client whether its surface can be seen. Where it lists its windows
// (wayland_toplevels.h), the surface counts as covered while the focused window on its
// monitor is fullscreen, or maximized while the surface rests; on sway, whose IPC tells where
// windows lie (sway_windows.h), also while the windows of the workspace shown on its monitor
// leave none of it bare and the surface rests.
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/wayland/shm_presenter.h"
#include "platform/gtk/wayland/sway_windows.h"
#include "platform/gtk/wayland/wayland_toplevels.h"
#include "platform/gtk/window/window_surface.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace vesko::platform::gtk {

bool isWaylandDisplay(GdkDisplay* display);

class LayerShellSurface final : public WindowSurface {
public:
    // Makes `window`, not yet realized, a layer surface; null where the display offers no
    // layer shell. `log` receives what the compositor tells of other windows; `coverChanged`
    // runs when what `covered` answers may have changed.
    static std::unique_ptr<LayerShellSurface> attach(
        GtkWindow* window, std::function<void(const std::string&)> log, std::function<void()> coverChanged);
    ~LayerShellSurface() override;
    LayerShellSurface(const LayerShellSurface&) = delete;
    LayerShellSurface& operator=(const LayerShellSurface&) = delete;

    // Lifted on the layer above the windows; the compositor keeps the order within a layer.
    void setLayer(WindowLayer layer) override { setLifted(layer == WindowLayer::aboveWindows); }
    // KWin keeps a layer surface on the layer it was first mapped on: there it takes a new layer
    // only when mapped again.
    bool remapsForLayer() const override { return m_kwin; }
    void restack() override { }
    // On the monitor at the frame's place, filling it.
    void setFrame(Rect frame) override;
    bool visible() const override { return !covered(); }
    GtkContainer* contentParent() const override;

private:
    void setLifted(bool lifted);
    // Moves the page's view into a bin whose frames the presenter shows, where it can be made.
    void presentOwnFrames();
    // Whether the compositor reports a window that fills the surface's monitor.
    bool covered() const;

    explicit LayerShellSurface(GtkWindow* window, std::function<void()> coverChanged);

    GtkWindow* m_window;
    std::function<void()> m_coverChanged;
    // A change of layer is reported from the main loop, as the compositor's events are.
    guint m_liftReport = 0;
    GdkMonitor* m_monitor = nullptr;
    bool m_lifted = false;
    bool m_kwin = false;
    std::unique_ptr<WaylandToplevels> m_toplevels;
    std::unique_ptr<SwayWindows> m_sway;
    // The bin the page's view lies in, whose drawing is shown on a sub-surface of the window from
    // buffers of our own; both null where the compositor offers no sub-surfaces.
    std::unique_ptr<ShmPresenter> m_presenter;
    GObjectPtr<GtkWidget> m_bin;
};

} // namespace vesko::platform::gtk
