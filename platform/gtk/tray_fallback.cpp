/*
 * Makes indicators of an AppIndicator subclass that supplies its own GtkStatusIcon when the
 * library asks for a fallback. While the icon exists, signals tie the two objects together: the
 * indicator's icon and status changes are copied to the tray icon, and clicks on the tray icon
 * open the indicator's menu. Taking the fallback back cuts these ties before the icon is released.
 */
#include "platform/gtk/tray_fallback.h"

namespace vesko::platform::gtk {

namespace {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS

    // The indicator's icon on the tray icon: a name looked up along the indicator's theme path.
    void showIndicatorIcon(AppIndicator* indicator, GtkStatusIcon* icon)
    {
        GtkIconTheme* theme = gtk_icon_theme_get_default();
        // Runs at every refresh, so the search list is checked first; appending blindly would
        // lengthen the process-wide list each time.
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
        const char* name = app_indicator_get_icon(indicator);
        // With no name or an empty one, as on a new indicator, the icon keeps what it had; its
        // visibility is still updated below.
        if (name && *name)
            gtk_status_icon_set_from_icon_name(icon, name);
        // Passive alone hides the icon; the active and attention states both show it.
        gtk_status_icon_set_visible(
            icon, app_indicator_get_status(indicator) != APP_INDICATOR_STATUS_PASSIVE);
    }

    void openMenu(AppIndicator* indicator)
    {
        if (GtkMenu* menu = app_indicator_get_menu(indicator))
            gtk_menu_popup_at_pointer(menu, gtk_get_current_event());
    }

    GtkStatusIcon* fallback(AppIndicator* indicator)
    {
        const char* title = app_indicator_get_title(indicator);
        auto* icon
            = GTK_STATUS_ICON(g_object_new(GTK_TYPE_STATUS_ICON, "title", title ? title : "", nullptr));
        showIndicatorIcon(indicator, icon);
        auto refresh
            = +[](AppIndicator* self, gpointer icon) { showIndicatorIcon(self, GTK_STATUS_ICON(icon)); };
        // Neither side takes a reference to the other through these connections, so they must not
        // outlast the icon.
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
        // The user data identifies the handlers: the icon for those on the indicator, the
        // indicator for those on the icon.
        g_signal_handlers_disconnect_matched(indicator, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, icon);
        g_signal_handlers_disconnect_matched(icon, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, indicator);
        gtk_status_icon_set_visible(icon, FALSE);
        g_object_unref(icon);
    }

    G_GNUC_END_IGNORE_DEPRECATIONS

    GType trayIndicatorType()
    {
        // Registered on the first call and reused afterwards, as GLib refuses a second type of the
        // same name.
        static const GType type = [] {
            GTypeQuery parent;
            g_type_query(APP_INDICATOR_TYPE, &parent);
            return g_type_register_static_simple(
                APP_INDICATOR_TYPE, "VeskoTrayIndicator", parent.class_size,
                [](gpointer klass, gpointer) {
                    auto* indicatorClass = static_cast<AppIndicatorClass*>(klass);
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
    auto* categories = static_cast<GEnumClass*>(g_type_class_ref(APP_INDICATOR_TYPE_INDICATOR_CATEGORY));
    GEnumValue* category = g_enum_get_value(categories, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    auto* indicator = APP_INDICATOR(g_object_new(trayIndicatorType(), "id", identifier.c_str(), "category",
        category ? category->value_nick : "ApplicationStatus", "icon-name", "", nullptr));
    // Released only now because the nick passed above is owned by the enum class.
    g_type_class_unref(categories);
    return indicator;
}

} // namespace vesko::platform::gtk
