#include "platform/gtk/x11/x11_window_surface.h"

namespace vesko::platform::gtk {

namespace {
    constexpr int kMostRestacks = 8;
}

X11WindowSurface::X11WindowSurface(GtkWindow* window, X11WindowManager manager)
    : m_window(window)
    , m_manager(std::move(manager))
{
}

X11WindowSurface::~X11WindowSurface()
{
    m_shownEvent.disconnect();
    m_configureEvent.disconnect();
    m_stackWatch.reset();
}

std::unique_ptr<X11WindowSurface> X11WindowSurface::attach(GtkWindow* window, std::function<void()> changed)
{
    gtk_widget_realize(GTK_WIDGET(window));
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    if (!isX11Window(gdkWindow))
        return nullptr;
    std::unique_ptr<X11WindowSurface> surface(new X11WindowSurface(window, runningWindowManager(gdkWindow)));
    if (!surface->managed())
        makeUnmanaged(gdkWindow);
    surface->m_stackWatch
        = std::make_unique<X11StackingWatch>(gdkWindow, surface->managed(), std::move(changed));
    X11WindowSurface* self = surface.get();
    if (surface->managed()) {
        // Once the window manager has taken the window in (at each map after a change of layer).
        surface->m_shownEvent = connectSignal<gboolean(GtkWidget*, GdkEvent*)>(
            window, "map-event", [self](GtkWidget*, GdkEvent*) {
                self->takenIn();
                return gboolean(FALSE);
            });
        surface->m_configureEvent = connectSignal<gboolean(GtkWidget*, GdkEventConfigure*)>(
            window, "configure-event", [self](GtkWidget*, GdkEventConfigure* event) {
                self->placedAt(
                    { double(event->x), double(event->y), double(event->width), double(event->height) });
                return gboolean(FALSE);
            });
    } else {
        // GTK raises a toplevel as it maps it; the window goes back to its place before it is drawn.
        surface->m_shownEvent = connectSignal<void(GtkWidget*)>(
            window, "map", [self](GtkWidget*) { self->restack(); }, G_CONNECT_AFTER);
    }
    return surface;
}

void X11WindowSurface::setLayer(WindowLayer layer)
{
    m_layer = layer;
    m_restacks = 0;
    m_frameAsks = 0;
    // A peek shows the window again; its end looks afresh for the icons window.
    m_hiddenBelowIcons = false;
    m_stackWatch->uncut();
    if (!managed())
        return;
    // Lifted, it is an ordinary window raised over the others: kept above, it would share the
    // panels' layer and cover them.
    const bool desktop = layer == WindowLayer::belowDesktop;
    gtk_window_set_type_hint(m_window, desktop ? GDK_WINDOW_TYPE_HINT_DESKTOP : GDK_WINDOW_TYPE_HINT_NORMAL);
    gtk_window_set_keep_above(m_window, FALSE);
    gtk_window_set_keep_below(m_window, desktop);
    // mutter makes a screen-sized ordinary window maximized, and GTK maps a window again with
    // the states it last had: a desktop window mapped maximized would be kept out of the
    // panels' strips.
    gtk_window_unmaximize(m_window);
    // Mapped again with a user time newer than the active window's, it is placed above that
    // window (KWin), not below it as a window that must not take the focus would be.
    if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window)))
        stampUserTime(window);
}

void X11WindowSurface::restack()
{
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (!window)
        return;
    if (!managed()) {
        m_stackWatch->placeUnmanaged(place());
        return;
    }
    m_stackWatch->requestPlace(place());
    // KWin puts a window that was mapped while another is active below that one, and moves it
    // over it for no restack request of ours or of a pager's: only an activation lifts it.
    if (place() == X11Place::belowPanels && m_manager.name == "KWin")
        requestActivation(window);
    // A window manager that refuses a request sends no event: a survey comes all the same.
    m_stackWatch->surveySoon();
}

void X11WindowSurface::takenIn()
{
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (!window)
        return;
    // A window manager that kept the lifted window out of a panel's strip keeps it there when
    // it is taken in again as a desktop window (KWin, above Plasma's panel), unless asked once
    // it is. Lifted, the window stays where the window manager put it, out of the panels' way.
    if (m_frame.width >= 1 && m_frame.height >= 1) {
        if (m_layer == WindowLayer::belowDesktop)
            askForFrameAgain(m_window, m_frame);
        else
            moveAndSize(m_window, m_frame);
    }
    // Taken in again after a change of layer, the window may have lost the states it was
    // mapped with (mutter makes a screen-sized ordinary window maximized in their place).
    gdk_window_set_skip_taskbar_hint(window, TRUE);
    gdk_window_set_skip_pager_hint(window, TRUE);
    gdk_window_stick(window);
    // Window managers that frame a desktop window (openbox, xfwm4) give the frame the client's
    // input shape only when the client changes it after they took the window in; until then
    // the frame would take the clicks meant for the desktop below.
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(GTK_WIDGET(m_window), nullptr);
    gtk_widget_input_shape_combine_region(GTK_WIDGET(m_window), nothing);
    cairo_region_destroy(nothing);
}

void X11WindowSurface::placedAt(Rect frame)
{
    // A window manager that kept the lifted window out of a panel's strip may keep the desktop
    // window that it is again there too, whatever it was asked at its mapping (mutter): it is
    // asked again, a few times at most, until it lies where it belongs.
    if (m_layer != WindowLayer::belowDesktop || m_frame.width < 1 || m_frame.height < 1 || frame == m_frame
        || m_frameAsks >= kMostFrameAsks)
        return;
    ++m_frameAsks;
    askForFrameAgain(m_window, m_frame);
}

std::string X11WindowSurface::description() const
{
    const std::string name = m_manager.name.empty() ? "the window manager" : m_manager.name;
    if (managed())
        return "X11: " + name + " keeps desktop windows below the others; the wallpaper is one";
    if (!m_manager.running)
        return "X11: no window manager runs; the wallpaper is an unmanaged window at the bottom of the stack";
    return "X11: " + name
        + " keeps no desktop windows below the others; the wallpaper is an unmanaged window at the bottom of "
          "the stack";
}

void X11WindowSurface::setFrame(Rect frame)
{
    m_frame = frame;
    m_frameAsks = 0;
    moveAndSize(m_window, frame);
}

void X11WindowSurface::setAboveDesktopIcons(bool above)
{
    if (above == m_aboveDesktopIcons)
        return;
    m_aboveDesktopIcons = above;
    m_restacks = 0;
    if (m_hiddenBelowIcons)
        showAgain(); // mapped again, the window manager puts it above the icons window
    else
        restack();
}

void X11WindowSurface::showAgain()
{
    m_hiddenBelowIcons = false;
    m_restacks = 0;
    gtk_widget_show(GTK_WIDGET(m_window));
}

X11Place X11WindowSurface::place() const
{
    if (m_layer == WindowLayer::aboveWindows)
        return X11Place::belowPanels;
    return m_aboveDesktopIcons ? X11Place::aboveDesktopIcons : X11Place::bottom;
}

SurveyOutcome X11WindowSurface::survey()
{
    X11Survey survey = m_stackWatch->survey(place());
    bool iconsChanged = survey.desktopIcons != m_desktopIcons;
    m_desktopIcons = survey.desktopIcons;
    if (m_hiddenBelowIcons) {
        if (!survey.desktopIcons)
            showAgain();
        return iconsChanged ? SurveyOutcome::desktopIconsChanged : SurveyOutcome::unchanged;
    }
    // Some window managers (xfwm4) never move a window below another desktop window once it is
    // above it. The icons window is opaque, so the wallpaper is as well unmapped: paused, and
    // with the icons seen, as below it.
    if (managed() && survey.misplaced && survey.desktopIcons && place() == X11Place::bottom
        && m_restacks > 0) {
        m_hiddenBelowIcons = true;
        m_stackVisible = false;
        gtk_widget_hide(GTK_WIDGET(m_window));
        return iconsChanged ? SurveyOutcome::desktopIconsChanged : SurveyOutcome::unchanged;
    }
    // Some window managers keep the lifted window over the panels whatever they are asked:
    // openbox takes an undecorated window that fills the screen for a full-screen one while
    // a window of its program has the focus. After one more request the panels below it are
    // cut out of its shape.
    if (managed() && place() == X11Place::belowPanels && survey.misplaced && m_restacks > 0
        && m_stackWatch->cutPanelsBelow())
        survey = m_stackWatch->survey(place());
    // Another window that keeps itself at the bottom, or a desktop window that raises itself,
    // would restack against this one for ever; after a few tries the window stays where it is.
    if (survey.misplaced && m_restacks < kMostRestacks) {
        ++m_restacks;
        restack();
        // The next survey comes with the restack's own events (or, for a managed window, its
        // own look shortly after the request); what this one found stands meanwhile.
        if (!managed())
            return SurveyOutcome::restacked;
    }
    if (!survey.misplaced)
        m_restacks = 0;
    m_stackVisible = survey.visible;
    return iconsChanged ? SurveyOutcome::desktopIconsChanged : SurveyOutcome::unchanged;
}

} // namespace vesko::platform::gtk
