// The wallpaper window.
//
// X11: an override-redirect window (x11_stacking.h) with the DESKTOP type and the sticky,
// skip-taskbar and skip-pager states for pagers to read, never focused, at the bottom of the
// stack; lifted (the layer above the windows) it goes above every window but the panels, at the
// same geometry. Where another program's desktop window shows the icons, the
// window stays below it (and reports itself covered) unless asked to go above it. It counts as
// visible while the windows above it leave part of it uncovered.
//
// Wayland: a layer-shell surface (layer_shell_window.h), lifted to the top layer; where the
// compositor offers no layer shell the window stays an ordinary one and says so in the log
// (display_backend.h first prefers X11 through XWayland there).
//
// Ignoring the mouse is an empty input shape: every click goes to what lies below. The window
// counts as visible while it is mapped and not fully obscured: on X11 by the stack itself, and,
// as a layer surface, not covered by what the compositor reports of other windows.
#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/x11_stacking.h"
#include "platform/platform.h"

#include <memory>

#include <gtk/gtk.h>

namespace vesko::platform::gtk {

class LayerShellSurface;

class GtkWallpaperWindow final : public Window {
public:
    GtkWallpaperWindow(const WindowDescription& description, std::function<void(const std::string&)> log);
    ~GtkWallpaperWindow() override;
    GtkWallpaperWindow(const GtkWallpaperWindow&) = delete;
    GtkWallpaperWindow& operator=(const GtkWallpaperWindow&) = delete;

    void setLayer(WindowLayer layer) override;
    void setDelegate(WindowDelegate* delegate) override { m_delegate = delegate; }
    // `view` must come from the same platform.
    void setContentView(std::shared_ptr<WebView> view) override;
    void orderFrontRegardless() override;
    void setFrame(Rect frame, bool display) override;
    bool occlusionStateVisible() const override;
    bool canLieBelowWindows() const override;
    bool desktopIconsWindowFound() const override;
    void setAboveDesktopIcons(bool above) override;

private:
    void setBackgroundColor(Color color);
    void applyLayer(WindowLayer layer);
    void restack();
    void reportOcclusion();
    void makeUnmanagedOnX11();
    X11Place x11Place() const;
    void surveyStack();

    GtkWindow* m_window;
    GObjectPtr<GtkCssProvider> m_style;
    std::function<void(const std::string&)> m_log;
    WindowDelegate* m_delegate = nullptr;
    std::shared_ptr<WebView> m_content;
    std::unique_ptr<LayerShellSurface> m_layer;
    Rect m_frame;
    WindowLayer m_layerNow = WindowLayer::belowDesktop;
    bool m_mapped = false;
    bool m_remapping = false;
    GdkVisibilityState m_visibility = GDK_VISIBILITY_UNOBSCURED;
    bool m_reportedVisible = false;
    SignalConnection m_deleteEvent;
    SignalConnection m_mapEvent;
    SignalConnection m_unmapEvent;
    SignalConnection m_visibilityEvent;
    SignalConnection m_shownEvent;
    // X11 only: the window's own watch over the stack, and what it last found.
    std::unique_ptr<X11StackingWatch> m_stackWatch;
    bool m_stackVisible = false;
    bool m_desktopIcons = false;
    bool m_aboveDesktopIcons = false;
    int m_restacks = 0; // in a row, each undone before the next survey
};

} // namespace vesko::platform::gtk
