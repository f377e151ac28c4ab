/*
 * Creates the wallpaper's GTK window and keeps its delegate told of whether any of it can be seen.
 * The constructor picks one WindowSurface, and changes of layer, stacking and frame then go
 * through it. Window events, the surface's callbacks and the shell cover lead to
 * occlusionStateVisible(), whose answer is compared with m_reportedVisible so that the delegate
 * hears of changes only, apart from news of desktop icons. The surface must exist before the
 * signal handlers are connected, since they use it unchecked.
 */
#include "platform/gtk/window/window.h"

#include "platform/gtk/wayland/layer_shell_surface.h"
#include "platform/gtk/window/web_view.h"
#include "platform/gtk/x11/x11_window_surface.h"

#include <algorithm>
#include <cmath>

namespace vesko::platform::gtk {

namespace {
    constexpr const char* kStyleClass = "vesko-wallpaper";

    // Rounds to the nearest whole pixel, halves away from zero: 10.5 gives 11 and -10.5 gives -11.
    int pixels(double value)
    {
        return static_cast<int>(std::lround(value));
    }
    // An ordinary window: the window manager places it by its hints, which it reads as the
    // window maps.
    class ManagedWindowSurface final : public WindowSurface {
    public:
        explicit ManagedWindowSurface(GtkWindow* window)
            : m_window(window)
        {
        }
        void setLayer(WindowLayer layer) override
        {
            m_layer = layer;
            setManagedHints(m_window, layer);
        }
        bool remapsForLayer() const override { return true; }
        void restack() override
        {
            // Null until the window is realized, when there is nothing to raise yet. On
            // belowDesktop a raise would lift the wallpaper over the windows it should lie under.
            GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
            if (window && m_layer != WindowLayer::belowDesktop)
                gdk_window_raise(window);
        }
        void setFrame(Rect frame) override { moveAndSize(m_window, frame); }
        // On Wayland without the layer shell no window can lie below the others.
        bool canLieBelowWindows() const override { return !isWaylandDisplay(gdk_display_get_default()); }

    private:
        // Borrowed: the wallpaper window resets its surface before it destroys this widget.
        GtkWindow* m_window;
        WindowLayer m_layer = WindowLayer::belowDesktop;
    };
} // namespace

void setManagedHints(GtkWindow* window, WindowLayer layer)
{
    const bool desktop = layer == WindowLayer::belowDesktop;
    gtk_window_set_type_hint(window, desktop ? GDK_WINDOW_TYPE_HINT_DESKTOP : GDK_WINDOW_TYPE_HINT_NORMAL);
    // Both flags are set on each call, so that a change of layer also clears the one the former
    // layer had set.
    gtk_window_set_keep_below(window, desktop);
    gtk_window_set_keep_above(window, !desktop);
}

void moveAndSize(GtkWindow* window, Rect frame)
{
    gtk_window_move(window, pixels(frame.x), pixels(frame.y));
    // The default size serves a window not yet shown, the resize one that is. Width and height
    // must round to at least 1, since GTK refuses a resize to 0.
    gtk_window_set_default_size(window, pixels(frame.width), pixels(frame.height));
    gtk_window_resize(window, pixels(frame.width), pixels(frame.height));
}

void askForFrameAgain(GtkWindow* window, Rect frame)
{
    moveAndSize(window, frame);
    if (GdkWindow* realized = gtk_widget_get_window(GTK_WIDGET(window)))
        gdk_window_move_resize(
            realized, pixels(frame.x), pixels(frame.y), pixels(frame.width), pixels(frame.height));
}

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

    // Tried first; a null result leads on to X11 and then to the managed window, so m_surface is
    // not null after this block.
    m_surface = LayerShellSurface::attach(m_window, m_log, [this] { reportOcclusion(); });
    if (!m_surface) {
        // The hints stay on an unmanaged window too, for pagers and taskbars to read.
        setManagedHints(m_window, WindowLayer::belowDesktop);
        GdkDisplay* display = gdk_display_get_default();
        if (display && !isWaylandDisplay(display))
            m_surface = X11WindowSurface::attach(m_window, [this] { surveyStack(); });
        if (!m_surface)
            m_surface = std::make_unique<ManagedWindowSurface>(m_window);
        m_surface->setFrame(description.contentRect);
    } else {
        m_surface->setFrame(description.contentRect);
    }

    // TRUE stops GTK's default answer to a close request, which would destroy the window while
    // m_window still points at it.
    m_deleteEvent = connectSignal<gboolean(GtkWidget*, GdkEvent*)>(
        m_window, "delete-event", [](GtkWidget*, GdkEvent*) { return gboolean(TRUE); });
    gtk_widget_add_events(GTK_WIDGET(m_window), GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK);
    m_mapEvent = connectSignal<gboolean(GtkWidget*, GdkEvent*)>(
        m_window, "map-event", [this](GtkWidget*, GdkEvent*) {
            // Set before surveyStack(), which may turn back while the window counts as unmapped.
            // The reportOcclusion() after it covers a survey that ended in a restack without a
            // report; after one that did report it finds no change.
            m_mapped = true;
            m_remapping = false;
            m_surface->restack();
            surveyStack();
            reportOcclusion();
            return gboolean(FALSE);
        });
    m_unmapEvent = connectSignal<gboolean(GtkWidget*, GdkEvent*)>(
        m_window, "unmap-event", [this](GtkWidget*, GdkEvent*) {
            // During a change of layer m_remapping still holds, so the unmap alone does not make
            // the window count as hidden.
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
    // m_layerNow starts as belowDesktop, so this acts only on a different layer.
    setLayer(description.layer);
}

GtkWallpaperWindow::~GtkWallpaperWindow()
{
    // The cover outlives the window and its callback holds `this`, so it is cleared first. The
    // signals go before the surface because destroying the widget unmaps it, and the handlers
    // would then reach a surface already reset.
    if (m_shellCover)
        m_shellCover->setChanged(nullptr);
    m_deleteEvent.disconnect();
    m_mapEvent.disconnect();
    m_unmapEvent.disconnect();
    m_visibilityEvent.disconnect();
    m_surface.reset();
    gtk_widget_destroy(GTK_WIDGET(m_window));
}

void GtkWallpaperWindow::setBackgroundColor(Color color)
{
    // Clamped before scaling: 1.2 gives 255, and 0.5 gives 127.5, rounded to 128.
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
    m_layerNow = layer;
    // Without a need to remap, or with the window unmapped, the surface is simply told; one that
    // needs a map takes the layer at the next one.
    if (!m_surface->remapsForLayer() || !gtk_widget_get_mapped(GTK_WIDGET(m_window))) {
        m_surface->setLayer(layer);
        m_surface->restack();
        return;
    }
    // Raised before the hide, so that the window does not count as hidden between the two maps;
    // the map-event handler lowers it again.
    m_remapping = true;
    gtk_widget_hide(GTK_WIDGET(m_window));
    m_surface->setLayer(layer);
    // The window maps anew here, so its last frame is asked for again before the show.
    m_surface->setFrame(m_frame);
    gtk_widget_show(GTK_WIDGET(m_window));
}

void GtkWallpaperWindow::setContentView(std::shared_ptr<WebView> view)
{
    GtkContainer* parent = m_surface->contentParent();
    if (!parent)
        parent = GTK_CONTAINER(m_window);
    // A GtkBin holds one child, so the old one leaves first, while m_content still keeps its view
    // alive.
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(parent)))
        gtk_container_remove(parent, child);
    m_content = std::move(view);
    if (auto* webView = dynamic_cast<GtkWebView*>(m_content.get())) {
        gtk_container_add(parent, webView->widget());
        gtk_widget_show(webView->widget());
    }
}

void GtkWallpaperWindow::showInPlace()
{
    if (!gtk_widget_get_visible(GTK_WIDGET(m_window)))
        gtk_widget_show(GTK_WIDGET(m_window));
    m_surface->restack();
}

void GtkWallpaperWindow::setFrame(Rect frame, bool)
{
    m_frame = frame;
    m_surface->setFrame(frame);
}

std::string GtkWallpaperWindow::surfaceDescription() const
{
    return m_surface->description();
}

bool GtkWallpaperWindow::canLieBelowWindows() const
{
    return m_surface->canLieBelowWindows();
}

bool GtkWallpaperWindow::occlusionStateVisible() const
{
    // While the window is remapped for a change of layer it counts as it was.
    return (m_mapped || m_remapping) && m_visibility != GDK_VISIBILITY_FULLY_OBSCURED && m_surface->visible()
        && !(m_shellCover && m_shellCover->covers(m_frame));
}

void GtkWallpaperWindow::setShellCover(ShellCoverWatch* watch)
{
    m_shellCover = watch;
    if (watch)
        watch->setChanged([this] { reportOcclusion(); });
}

bool GtkWallpaperWindow::desktopIconsWindowFound() const
{
    return m_surface->desktopIconsWindowFound();
}

void GtkWallpaperWindow::setAboveDesktopIcons(bool above)
{
    m_surface->setAboveDesktopIcons(above);
}

void GtkWallpaperWindow::surveyStack()
{
    if (!gtk_widget_get_window(GTK_WIDGET(m_window)) || (!m_mapped && !m_surface->surveysUnmapped()))
        return;
    SurveyOutcome outcome = m_surface->survey();
    // The stack is about to change, so nothing is reported until the next survey.
    if (outcome == SurveyOutcome::restacked)
        return;
    // The delegate hears of the icons even if visibility stayed the same. The state is recorded
    // first, so that the next reportOcclusion() does not tell it again.
    if (outcome == SurveyOutcome::desktopIconsChanged && m_delegate) {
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
    // Recorded before the call, so that a delegate that leads back here finds no change. It is
    // recorded without a delegate too: one set later hears only of the next change.
    m_reportedVisible = visible;
    if (m_delegate)
        m_delegate->windowDidChangeOcclusionState();
}

} // namespace vesko::platform::gtk
