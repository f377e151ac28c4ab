// The wallpaper window: a borderless GTK window, never focused, that shows the web view. Where it
// lies and what it knows of being covered is its surface's (window_surface.h): a layer-shell
// surface on Wayland, an unmanaged window on X11, else an ordinary window that says so in the log
// (display_backend.h first prefers X11 through XWayland there).
//
// Ignoring the mouse is an empty input shape: every click goes to what lies below. The window
// counts as visible while it is mapped, not fully obscured, and uncovered as its surface sees it.
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/wayland/shell_cover.h"
#include "platform/gtk/window/window_surface.h"
#include "platform/platform.h"

#include <functional>

#include <memory>
#include <string>

#include <gtk/gtk.h>

namespace vesko::platform::gtk {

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
    void showInPlace() override;
    void setFrame(Rect frame, bool display) override;
    bool occlusionStateVisible() const override;
    bool canLieBelowWindows() const override;
    bool desktopIconsWindowFound() const override;
    void setAboveDesktopIcons(bool above) override;
    // What kind of window the wallpaper is on this display, for the log; may be empty.
    std::string surfaceDescription() const;
    // What GNOME Shell says of the windows over it, beside what its surface sees; borrowed, it
    // outlives the window.
    void setShellCover(ShellCoverWatch* watch);

private:
    void setBackgroundColor(Color color);
    // The surface's survey of the other windows, and what the delegate hears of it.
    void surveyStack();
    void reportOcclusion();

    GtkWindow* m_window;
    GObjectPtr<GtkCssProvider> m_style;
    std::function<void(const std::string&)> m_log;
    WindowDelegate* m_delegate = nullptr;
    std::shared_ptr<WebView> m_content;
    std::unique_ptr<WindowSurface> m_surface;
    ShellCoverWatch* m_shellCover = nullptr;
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
};

} // namespace vesko::platform::gtk
