#include "platform/gtk/x11_window.h"

namespace vesko::platform::gtk {

namespace {
    constexpr int kMostRestacks = 8;
}

X11WindowSurface::X11WindowSurface(GtkWindow* window)
    : m_window(window)
{
}

X11WindowSurface::~X11WindowSurface()
{
    m_shownEvent.disconnect();
    m_stackWatch.reset();
}

std::unique_ptr<X11WindowSurface> X11WindowSurface::attach(GtkWindow* window, std::function<void()> changed)
{
    gtk_widget_realize(GTK_WIDGET(window));
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    if (!isX11Window(gdkWindow))
        return nullptr;
    std::unique_ptr<X11WindowSurface> surface(new X11WindowSurface(window));
    makeUnmanaged(gdkWindow);
    surface->m_stackWatch = std::make_unique<X11StackingWatch>(gdkWindow, std::move(changed));
    // GTK raises a toplevel as it maps it; the window goes back down before it is drawn.
    X11WindowSurface* self = surface.get();
    surface->m_shownEvent = connectSignal<void(GtkWidget*)>(
        window, "map", [self](GtkWidget*) { self->restack(); }, G_CONNECT_AFTER);
    return surface;
}

void X11WindowSurface::setLayer(WindowLayer layer)
{
    m_layer = layer;
    m_restacks = 0;
}

void X11WindowSurface::restack()
{
    if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window)))
        placeWindow(window, place());
}

void X11WindowSurface::setFrame(Rect frame)
{
    moveAndSize(m_window, frame);
}

void X11WindowSurface::setAboveDesktopIcons(bool above)
{
    if (above == m_aboveDesktopIcons)
        return;
    m_aboveDesktopIcons = above;
    m_restacks = 0;
    restack();
}

X11Place X11WindowSurface::place() const
{
    if (m_layer == WindowLayer::aboveWindows)
        return X11Place::belowPanels;
    return m_aboveDesktopIcons ? X11Place::aboveDesktopIcons : X11Place::bottom;
}

SurveyOutcome X11WindowSurface::survey()
{
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
    X11Survey survey = m_stackWatch->survey(place());
    // Another unmanaged window that keeps itself at the bottom would restack against this one
    // for ever; after a few tries the window stays where it is.
    if (survey.misplaced && m_restacks < kMostRestacks) {
        ++m_restacks;
        // The next survey comes with the restack's own events.
        placeWindow(window, place());
        return SurveyOutcome::restacked;
    }
    if (!survey.misplaced)
        m_restacks = 0;
    bool iconsChanged = survey.desktopIcons != m_desktopIcons;
    m_desktopIcons = survey.desktopIcons;
    m_stackVisible = survey.visible;
    return iconsChanged ? SurveyOutcome::desktopIconsChanged : SurveyOutcome::unchanged;
}

} // namespace vesko::platform::gtk
