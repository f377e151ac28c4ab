/*
 * Keeps a GTK toplevel below the other windows or lifted above them, and tells its delegate when
 * its visibility changes. The constructor settles how it is stacked, and the other methods read
 * that from two pointers: m_layer for a layer surface, m_stackWatch for an unmanaged X11 window,
 * neither for an ordinary window that can only give hints. Map, visibility, stack and layer events
 * feed a few flags, which occlusionStateVisible joins and reportOcclusion compares with what was
 * last reported.
 */
#include "platform/gtk/window.h"

#include "platform/gtk/layer_shell_window.h"
#include "platform/gtk/screens.h"
#include "platform/gtk/web_view.h"
#include "platform/gtk/x11_stacking.h"

#include <algorithm>
#include <cmath>

namespace vesko::platform::gtk {

namespace {
    constexpr const char* kStyleClass = "vesko-wallpaper";
    constexpr int kMostRestacks = 8;

    // Halves round away from zero: 1919.5 gives 1920 and -0.5 gives -1, where a plain cast would
    // cut both toward zero.
    int pixels(double value)
    {
        return static_cast<int>(std::lround(value));
    }
} // namespace

GtkWallpaperWindow::GtkWallpaperWindow(
    const WindowDescription& description, std::function<void(const std::string&)> log)
    : m_window(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)))
    , m_log(std::move(log))
    , m_frame(description.contentRect)
{
    // Undecorated windows get no shadow from GTK or the window manager, and a window without an
    // alpha visual is opaque already.
    gtk_window_set_decorated(m_window, FALSE);
    gtk_window_set_accept_focus(m_window, FALSE);
    gtk_window_set_focus_on_map(m_window, FALSE);
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(m_window)), kStyleClass);

    m_layer = LayerShellSurface::attach(m_window, m_log, [this] { reportOcclusion(); });
    // Called directly, since setLayer returns early for belowDesktop, the value m_layerNow starts
    // with, and the hints would stay unset. It must also precede makeUnmanagedOnX11: once
    // m_stackWatch exists, applyLayer leaves the hints alone.
    applyLayer(WindowLayer::belowDesktop);
    setFrame(description.contentRect, false);
    GdkDisplay* display = gdk_display_get_default();
    if (!m_layer && display && !isWaylandDisplay(display))
        makeUnmanagedOnX11();

    // TRUE stops GTK's default answer to a close request, which would destroy the window and leave
    // m_window dangling.
    m_deleteEvent = connectSignal<gboolean(GtkWidget*, GdkEvent*)>(
        m_window, "delete-event", [](GtkWidget*, GdkEvent*) { return gboolean(TRUE); });
    gtk_widget_add_events(GTK_WIDGET(m_window), GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK);
    m_mapEvent = connectSignal<gboolean(GtkWidget*, GdkEvent*)>(
        m_window, "map-event", [this](GtkWidget*, GdkEvent*) {
            m_mapped = true;
            m_remapping = false;
            if (m_layerNow == WindowLayer::belowDesktop)
                restack();
            // surveyStack does nothing until m_mapped is set. It may report by itself; the
            // reportOcclusion after it then finds nothing changed.
            if (m_stackWatch)
                surveyStack();
            reportOcclusion();
            return gboolean(FALSE);
        });
    m_unmapEvent = connectSignal<gboolean(GtkWidget*, GdkEvent*)>(
        m_window, "unmap-event", [this](GtkWidget*, GdkEvent*) {
            m_mapped = false;
            reportOcclusion();
            return gboolean(FALSE);
        });
    m_visibilityEvent = connectSignal<gboolean(GtkWidget*, GdkEventVisibility*)>(
        m_window, "visibility-notify-event", [this](GtkWidget*, GdkEventVisibility* event) {
            m_visibility = event->state;
            reportOcclusion();
            return gboolean(FALSE);
        });

    gtk_window_set_title(m_window, description.title.c_str());
    setBackgroundColor(description.background);
    // An empty input shape: every click goes to what lies below. GTK keeps the shape and applies
    // it again whenever the window is realized.
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(GTK_WIDGET(m_window), nothing);
    cairo_region_destroy(nothing);
    gtk_window_stick(m_window);
    gtk_window_set_skip_taskbar_hint(m_window, TRUE);
    gtk_window_set_skip_pager_hint(m_window, TRUE);
    setLayer(description.layer);
}

GtkWallpaperWindow::~GtkWallpaperWindow()
{
    // Destroying the widget unmaps it, and the handlers would then run on an object being torn
    // down, so they are disconnected first.
    m_deleteEvent.disconnect();
    m_mapEvent.disconnect();
    m_unmapEvent.disconnect();
    m_visibilityEvent.disconnect();
    m_shownEvent.disconnect();
    m_stackWatch.reset();
    gtk_widget_destroy(GTK_WIDGET(m_window));
}

void GtkWallpaperWindow::setBackgroundColor(Color color)
{
    auto channel = [](double value) { return pixels(std::clamp(value, 0.0, 1.0) * 255.0); };
    g_autofree char* css
        = g_strdup_printf("window.%s { background-color: rgba(%d, %d, %d, %g); }", kStyleClass,
            channel(color.red), channel(color.green), channel(color.blue), std::clamp(color.alpha, 0.0, 1.0));
    GtkStyleContext* context = gtk_widget_get_style_context(GTK_WIDGET(m_window));
    if (m_style)
        gtk_style_context_remove_provider(context, GTK_STYLE_PROVIDER(m_style.get()));
    m_style = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(m_style.get(), css, -1, nullptr);
    gtk_style_context_add_provider(
        context, GTK_STYLE_PROVIDER(m_style.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void GtkWallpaperWindow::setLayer(WindowLayer layer)
{
    if (layer == m_layerNow)
        return;
    if (m_layer || m_stackWatch || !gtk_widget_get_mapped(GTK_WIDGET(m_window))) {
        applyLayer(layer);
        m_restacks = 0;
        restack();
        return;
    }
    // An ordinary mapped window is hidden and shown again, because a window manager may read the
    // type hint only as the window is mapped. m_remapping bridges the gap until map-event, so that
    // the delegate hears of no hiding. The frame is asked for again, since the manager may place a
    // newly mapped window elsewhere.
    m_remapping = true;
    gtk_widget_hide(GTK_WIDGET(m_window));
    applyLayer(layer);
    setFrame(m_frame, false);
    gtk_widget_show(GTK_WIDGET(m_window));
}

void GtkWallpaperWindow::applyLayer(WindowLayer layer)
{
    m_layerNow = layer;
    const bool desktop = layer == WindowLayer::belowDesktop;
    if (m_layer) {
        m_layer->setLifted(!desktop);
        return;
    }
    // An unmanaged window keeps its hints for pagers and taskbars; its place is its own to keep.
    if (m_stackWatch)
        return;
    gtk_window_set_type_hint(m_window, desktop ? GDK_WINDOW_TYPE_HINT_DESKTOP : GDK_WINDOW_TYPE_HINT_NORMAL);
    // Both states are written each time, so that moving to one level clears the other's.
    gtk_window_set_keep_below(m_window, desktop);
    gtk_window_set_keep_above(m_window, !desktop);
}

void GtkWallpaperWindow::setContentView(std::shared_ptr<WebView> view)
{
    // A GtkBin holds one child, so the old widget has to leave first, while m_content still owns
    // its view. A null view, or one that is not a GtkWebView, leaves the window empty.
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(m_window)))
        gtk_container_remove(GTK_CONTAINER(m_window), child);
    m_content = std::move(view);
    if (auto* webView = dynamic_cast<GtkWebView*>(m_content.get())) {
        gtk_container_add(GTK_CONTAINER(m_window), webView->widget());
        gtk_widget_show(webView->widget());
    }
}

void GtkWallpaperWindow::orderFrontRegardless()
{
    if (!gtk_widget_get_visible(GTK_WIDGET(m_window)))
        gtk_widget_show(GTK_WIDGET(m_window));
    restack();
}

void GtkWallpaperWindow::restack()
{
    // Before the window is realized there is nothing to stack, and a layer surface is stacked by
    // the compositor. An ordinary window is raised when lifted but not pushed down here: that is
    // left to its keep-below hint.
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (!window || m_layer)
        return;
    if (m_stackWatch) {
        placeWindow(window, x11Place());
        return;
    }
    if (m_layerNow != WindowLayer::belowDesktop)
        gdk_window_raise(window);
}

void GtkWallpaperWindow::setFrame(Rect frame, bool)
{
    m_frame = frame;
    if (m_layer) {
        m_layer->setMonitor(GtkScreens::monitorAt(frame));
        return;
    }
    gtk_window_move(m_window, pixels(frame.x), pixels(frame.y));
    gtk_window_set_default_size(m_window, pixels(frame.width), pixels(frame.height));
    gtk_window_resize(m_window, pixels(frame.width), pixels(frame.height));
}

bool GtkWallpaperWindow::canLieBelowWindows() const
{
    return m_layer || !isWaylandDisplay(gdk_display_get_default());
}

// Each source can veto. m_visibility starts unobscured, so a display that sends no visibility
// events does not hide the window; m_stackVisible starts false, so an unmanaged window counts as
// hidden until a survey has recorded its findings.
bool GtkWallpaperWindow::occlusionStateVisible() const
{
    // While the window is remapped for a change of level it counts as it was.
    return (m_mapped || m_remapping) && m_visibility != GDK_VISIBILITY_FULLY_OBSCURED
        && (!m_stackWatch || m_stackVisible) && !(m_layer && m_layer->covered());
}

bool GtkWallpaperWindow::desktopIconsWindowFound() const
{
    return m_desktopIcons;
}

void GtkWallpaperWindow::setAboveDesktopIcons(bool above)
{
    if (above == m_aboveDesktopIcons)
        return;
    m_aboveDesktopIcons = above;
    // A new wish gets its full number of tries, even if the window had given up before.
    m_restacks = 0;
    restack();
}

void GtkWallpaperWindow::makeUnmanagedOnX11()
{
    // Realizing creates the GdkWindow without mapping it, so the window becomes unmanaged before a
    // window manager takes charge of it.
    gtk_widget_realize(GTK_WIDGET(m_window));
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (!isX11Window(window))
        return;
    makeUnmanaged(window);
    m_stackWatch = std::make_unique<X11StackingWatch>(window, [this] { surveyStack(); });
    // GTK raises a toplevel as it maps it; the window goes back down before it is drawn.
    m_shownEvent = connectSignal<void(GtkWidget*)>(
        m_window, "map", [this](GtkWidget*) { restack(); }, G_CONNECT_AFTER);
}

X11Place GtkWallpaperWindow::x11Place() const
{
    if (m_layerNow == WindowLayer::aboveWindows)
        return X11Place::belowPanels;
    return m_aboveDesktopIcons ? X11Place::aboveDesktopIcons : X11Place::bottom;
}

void GtkWallpaperWindow::surveyStack()
{
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (!window || !m_mapped)
        return;
    // Of misplaced surveys in a row, the first 8 each restack and return without recording
    // anything, since they describe a place about to be left. The ninth goes on and records what
    // it found. A survey that finds the window in place sets the count back to 0.
    X11Survey survey = m_stackWatch->survey(x11Place());
    // Another unmanaged window that keeps itself at the bottom would restack against this one
    // for ever; after a few tries the window stays where it is.
    if (survey.misplaced && m_restacks < kMostRestacks) {
        ++m_restacks;
        // The next survey comes with the restack's own events.
        placeWindow(window, x11Place());
        return;
    }
    if (!survey.misplaced)
        m_restacks = 0;
    bool iconsChanged = survey.desktopIcons != m_desktopIcons;
    m_desktopIcons = survey.desktopIcons;
    m_stackVisible = survey.visible;
    // An icon window that appears or goes is reported even when visibility stays the same.
    // m_reportedVisible is brought up to date before the call, so that reportOcclusion does not
    // report the same change again.
    if (iconsChanged && m_delegate) {
        m_reportedVisible = occlusionStateVisible();
        m_delegate->windowDidChangeOcclusionState();
        return;
    }
    reportOcclusion();
}

void GtkWallpaperWindow::reportOcclusion()
{
    bool visible = occlusionStateVisible();
    if (visible == m_reportedVisible)
        return;
    // Recorded even without a delegate: one set later is not told of the present state and hears
    // of the next change.
    m_reportedVisible = visible;
    if (m_delegate)
        m_delegate->windowDidChangeOcclusionState();
}

} // namespace vesko::platform::gtk
