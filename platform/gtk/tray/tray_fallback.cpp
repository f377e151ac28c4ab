/*
 * Builds indicators from an AppIndicator subclass, registered at run time, whose two class hooks
 * put a GtkStatusIcon in place and take it away again. The fallback hook leaves its outcome on the
 * indicator as object data and connects signals both ways: changes of the indicator redraw the
 * icon, and clicks on the icon open the indicator's menu. The unfallback hook undoes this and
 * releases the icon. The query functions start from that object data, so their answers follow
 * whichever hook ran last.
 */
#include "platform/gtk/tray/tray_fallback.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace vesko::platform::gtk {

namespace {
    // Kept on the indicator: whether it fell back, and the tray icon it fell back to (none on
    // Wayland).
    constexpr const char* kFellBackKey = "vesko-fell-back";
    // The icon is stored without a reference or a destroy function, so the key has to be cleared
    // before the icon is released.
    constexpr const char* kFallbackKey = "vesko-fallback-icon";

    G_GNUC_BEGIN_IGNORE_DEPRECATIONS

    // The indicator's icon on the tray icon: a name looked up along the indicator's theme path.
    void showIndicatorIcon(AppIndicator* indicator, GtkStatusIcon* icon)
    {
        GtkIconTheme* theme = gtk_icon_theme_get_default();
        // The default theme is shared by the whole process, and this function runs again at every
        // icon or status change. The path is added only where the list lacks it, or the list would
        // gain a duplicate each time.
        if (const char* path = app_indicator_get_icon_theme_path(indicator)) {
            gchar** searched = nullptr;
            gint count = 0;
            gtk_icon_theme_get_search_path(theme, &searched, &count);
            bool known = false;
            for (gint i = 0; i < count && !known; ++i)
                known = g_strcmp0(searched[i], path) == 0;
            g_strfreev(searched);
            if (!known)
                gtk_icon_theme_append_search_path(theme, path);
        }
        // An XEmbed tray says nothing of its colours as a rule, and GTK would draw a symbolic icon
        // in its own text colour, dark on the dark panels these trays mostly are: the coloured
        // image, which reads on either, stands in for it.
        std::string name = app_indicator_get_icon(indicator) ? app_indicator_get_icon(indicator) : "";
        constexpr std::string_view kSymbolic = "-symbolic";
        // For example, "bell-symbolic" has 13 characters and loses the 9 of the suffix, which
        // leaves "bell". Where the theme has no "bell", the symbolic name stays in use.
        if (name.ends_with(kSymbolic)) {
            std::string coloured = name.substr(0, name.size() - kSymbolic.size());
            // has_icon knows only the themes' own icons, not the search path's loose files.
            if (GtkIconInfo* found
                = gtk_icon_theme_lookup_icon(theme, coloured.c_str(), 16, GtkIconLookupFlags(0))) {
                // The lookup hands over a reference; only the fact that something was found
                // matters here.
                g_object_unref(found);
                name = coloured;
            }
        }
        // A new indicator starts with an empty icon name. The tray icon is then left as it is
        // until the new-icon signal brings a name.
        if (!name.empty())
            gtk_status_icon_set_from_icon_name(icon, name.c_str());
        gtk_status_icon_set_visible(
            icon, app_indicator_get_status(indicator) != APP_INDICATOR_STATUS_PASSIVE);
    }

    void openMenu(AppIndicator* indicator)
    {
        // Before a menu is set there is nothing to open, and the click has no effect.
        if (GtkMenu* menu = app_indicator_get_menu(indicator))
            gtk_menu_popup_at_pointer(menu, gtk_get_current_event());
    }

    // Class hook, run when the indicator needs a tray icon. The reference made here goes out with
    // the return value and is the one unfallback drops.
    GtkStatusIcon* fallback(AppIndicator* indicator)
    {
        // Set ahead of the display test, so that fellBack() is true even where no icon is made;
        // fallbackTrayRuns() then finds no icon and answers false.
        g_object_set_data(G_OBJECT(indicator), kFellBackKey, GINT_TO_POINTER(1));
        // Tray icons are an X11 protocol: on Wayland no tray can take one in, and GTK's tray
        // icon only fails there, loudly.
        GdkDisplay* display = gdk_display_get_default();
#ifdef GDK_WINDOWING_X11
        if (!display || !GDK_IS_X11_DISPLAY(display))
            return nullptr;
#else
        (void)display;
        return nullptr;
#endif
        const char* title = app_indicator_get_title(indicator);
        auto* icon
            = GTK_STATUS_ICON(g_object_new(GTK_TYPE_STATUS_ICON, "title", title ? title : "", nullptr));
        g_object_set_data(G_OBJECT(indicator), kFallbackKey, icon);
        showIndicatorIcon(indicator, icon);
        auto refresh
            = +[](AppIndicator* self, gpointer icon) { showIndicatorIcon(self, GTK_STATUS_ICON(icon)); };
        // The handlers get the icon as their data, and those on the icon get the indicator.
        // unfallback finds them by these pointers, so a handler added with other data would stay
        // connected.
        g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_ICON, G_CALLBACK(refresh), icon);
        g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_STATUS,
            G_CALLBACK(+[](AppIndicator* self, const char*, gpointer icon) {
                showIndicatorIcon(self, GTK_STATUS_ICON(icon));
            }),
            icon);
        g_signal_connect(icon, "activate",
            G_CALLBACK(+[](GtkStatusIcon*, gpointer indicator) { openMenu(APP_INDICATOR(indicator)); }),
            indicator);
        g_signal_connect(icon, "popup-menu",
            G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer indicator) {
                openMenu(APP_INDICATOR(indicator));
            }),
            indicator);
        return icon;
    }

    void unfallback(AppIndicator* indicator, GtkStatusIcon* icon)
    {
        g_object_set_data(G_OBJECT(indicator), kFellBackKey, nullptr);
        g_object_set_data(G_OBJECT(indicator), kFallbackKey, nullptr);
        if (!icon)
            return;
        // Each call removes both handlers that carry the given pointer. This comes before the
        // unref, since a later signal from the indicator would otherwise reach a released icon.
        g_signal_handlers_disconnect_matched(indicator, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, icon);
        g_signal_handlers_disconnect_matched(icon, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, indicator);
        gtk_status_icon_set_visible(icon, FALSE);
        g_object_unref(icon);
    }

    G_GNUC_END_IGNORE_DEPRECATIONS

    GType trayIndicatorType()
    {
        // A type name can be registered only once per process, so the static keeps the result of
        // the first call. The subclass adds no fields and therefore takes its sizes from the
        // parent.
        static const GType type = [] {
            GTypeQuery parent;
            g_type_query(APP_INDICATOR_TYPE, &parent);
            return g_type_register_static_simple(
                APP_INDICATOR_TYPE, "VeskoTrayIndicator", parent.class_size,
                [](gpointer klass, gpointer) {
                    auto* indicatorClass = static_cast<AppIndicatorClass*>(klass);
                    // Only this subclass's class structure is changed; plain AppIndicator objects
                    // keep the library's hooks.
                    indicatorClass->fallback = fallback;
                    indicatorClass->unfallback = unfallback;
                },
                parent.instance_size, nullptr, GTypeFlags(0));
        }();
        return type;
    }
} // namespace

AppIndicator* newTrayIndicator(const std::string& identifier)
{
    // The category property takes the enum value's nick as a string. That string belongs to the
    // enum class, which is therefore held until the object has been made.
    auto* categories = static_cast<GEnumClass*>(g_type_class_ref(APP_INDICATOR_TYPE_INDICATOR_CATEGORY));
    GEnumValue* category = g_enum_get_value(categories, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    auto* indicator = APP_INDICATOR(g_object_new(trayIndicatorType(), "id", identifier.c_str(), "category",
        category ? category->value_nick : "ApplicationStatus", "icon-name", "", nullptr));
    g_type_class_unref(categories);
    return indicator;
}

bool fellBack(AppIndicator* indicator)
{
    return g_object_get_data(G_OBJECT(indicator), kFellBackKey) != nullptr;
}

bool fallbackTrayRuns(AppIndicator* indicator)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* icon = static_cast<GtkStatusIcon*>(g_object_get_data(G_OBJECT(indicator), kFallbackKey));
    if (!icon)
        return false;
    if (gtk_status_icon_is_embedded(icon))
        return true;
    GdkScreen* screen = gtk_status_icon_get_screen(icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = screen ? gdk_screen_get_display(screen) : nullptr;
    if (display && GDK_IS_X11_DISPLAY(display)) {
        Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
        // Each X screen has its own tray selection, owned by the running tray manager: screen 0
        // gives "_NET_SYSTEM_TRAY_S0". No owner means that no tray will take the icon in.
        const std::string selection
            = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
        return XGetSelectionOwner(xdisplay, XInternAtom(xdisplay, selection.c_str(), False)) != None;
    }
#endif
    return false;
}

} // namespace vesko::platform::gtk
