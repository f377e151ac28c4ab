#include "platform/gtk/tray/status_item.h"

#include "platform/gtk/session/current_desktop.h"
#include "platform/gtk/tray/tray_fallback.h"

namespace vesko::platform::gtk {

namespace {
    // Whether GDK can load SVG images (librsvg's loader); without it a symbolic icon would show
    // as a broken image.
    bool canReadSvg()
    {
        GSList* formats = gdk_pixbuf_get_formats();
        bool found = false;
        for (GSList* format = formats; format && !found; format = format->next) {
            gchar* name = gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(format->data));
            found = g_strcmp0(name, "svg") == 0;
            g_free(name);
        }
        g_slist_free(formats);
        return found;
    }

    bool isEmptyLabel(const char* key, GVariant* value)
    {
        return (g_strcmp0(key, "XAyatanaLabel") == 0 || g_strcmp0(key, "XAyatanaLabelGuide") == 0)
            && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
            && *g_variant_get_string(value, nullptr) == '\0';
    }

    // The item's properties (the answer to GetAll) without an empty label, or null where it has
    // none. MATE's notification area shows the label of an item that has one in place of its
    // icon, and so nothing for an empty one.
    GVariant* propertiesWithoutEmptyLabel(GVariant* body)
    {
        if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(a{sv})")))
            return nullptr;
        GVariant* properties = g_variant_get_child_value(body, 0);
        GVariantBuilder kept;
        g_variant_builder_init(&kept, G_VARIANT_TYPE("a{sv}"));
        bool dropped = false;
        GVariantIter iter;
        g_variant_iter_init(&iter, properties);
        const char* key = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
            if (isEmptyLabel(key, value))
                dropped = true;
            else
                g_variant_builder_add(&kept, "{sv}", key, value);
            g_variant_unref(value);
        }
        g_variant_unref(properties);
        if (!dropped) {
            g_variant_builder_clear(&kept);
            return nullptr;
        }
        return g_variant_new("(a{sv})", &kept);
    }
} // namespace

GtkStatusItem::GtkStatusItem(const GtkBundle& bundle, const std::string& identifier)
    : m_bundle(bundle)
    , m_indicator(GObjectPtr<AppIndicator>::adopt(newTrayIndicator(identifier)))
    , m_menuForActivate(g_new0(GWeakRef, 1))
{
    g_weak_ref_init(m_menuForActivate, nullptr);
    m_connectionChanged = connectSignal<void(AppIndicator*, gboolean)>(m_indicator.get(),
        APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
        [this](AppIndicator*, gboolean connected) { m_connected = connected; });
    // The indicator exports its item on the shared session connection.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        m_activate.connection = GObjectPtr<GDBusConnection>::adopt(bus);
        m_activate.id = g_dbus_connection_add_filter(
            bus, &GtkStatusItem::filterItemMessages, m_menuForActivate, [](gpointer data) {
                g_weak_ref_clear(static_cast<GWeakRef*>(data));
                g_free(data);
            });
    } else {
        g_weak_ref_clear(m_menuForActivate);
        g_free(m_menuForActivate);
        m_menuForActivate = nullptr;
    }
}

GtkStatusItem::~GtkStatusItem()
{
    if (m_activate.id) {
        g_weak_ref_set(m_menuForActivate, nullptr);
        g_dbus_connection_remove_filter(m_activate.connection.get(), m_activate.id);
    }
    m_aboutToShow.disconnect();
    m_menuShown.disconnect();
    m_connectionChanged.disconnect();
    // The indicator goes first: the menu's export refers to the entries, which must outlive it.
    m_indicator.reset();
}

void GtkStatusItem::setImage(const Image& image)
{
    // Hosts draw the icon at their panel's size; they find it by name in the theme path. A
    // symbolic version beside the image is drawn in the panel's own text colour, as a template
    // image is, and is the one named where the bundle has it; MATE's notification area draws
    // it in its own light grey on a light panel, and gets the image itself.
    std::optional<std::filesystem::path> file = m_bundle.imageFile(image.name);
    if (!file)
        return;
    std::string stem = file->stem().string();
    std::error_code error;
    if (canReadSvg() && !currentDesktopIncludes("MATE")
        && std::filesystem::is_regular_file(file->parent_path() / (stem + "-symbolic.svg"), error))
        stem += "-symbolic";
    app_indicator_set_icon_theme_path(m_indicator.get(), file->parent_path().c_str());
    app_indicator_set_icon_full(m_indicator.get(), stem.c_str(), image.name.c_str());
}

bool GtkStatusItem::isShown() const
{
    if (m_connected || !fellBack(m_indicator.get()))
        return true;
    return fallbackTrayRuns(m_indicator.get());
}

void GtkStatusItem::setTitle(const std::string& title)
{
    app_indicator_set_label(m_indicator.get(), title.c_str(), title.c_str());
}

void GtkStatusItem::setToolTip(const std::string& toolTip)
{
    app_indicator_set_title(m_indicator.get(), toolTip.c_str());
}

void GtkStatusItem::setMenu(std::shared_ptr<Menu> menu)
{
    m_aboutToShow.disconnect();
    m_menuShown.disconnect();
    m_menu = std::dynamic_pointer_cast<GtkWallpaperMenu>(menu);
    if (!m_menu)
        return;
    menuWillOpen();
    if (m_activate.id)
        g_weak_ref_set(m_menuForActivate, m_menu->menu());
    app_indicator_set_menu(m_indicator.get(), m_menu->menu());
    app_indicator_set_status(m_indicator.get(), APP_INDICATOR_STATUS_ACTIVE);

    m_menuShown
        = connectSignal<void(GtkWidget*)>(m_menu->menu(), "show", [this](GtkWidget*) { menuWillOpen(); });
    GObject* server = nullptr;
    g_object_get(m_indicator.get(), "dbus-menu-server", &server, nullptr);
    if (!server)
        return;
    GObject* root = nullptr;
    g_object_get(server, "root-node", &root, nullptr);
    g_object_unref(server);
    if (!root)
        return;
    m_aboutToShow = connectSignal<gboolean(GObject*)>(root, "about-to-show", [this](GObject*) {
        menuWillOpen();
        return gboolean(FALSE);
    });
    g_object_unref(root);
}

GDBusMessage* GtkStatusItem::filterItemMessages(
    GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer data)
{
    // Runs on GDBus's own thread: it answers the call and leaves the menu to the main thread.
    if (!incoming)
        return withoutEmptyLabel(message);
    if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL
        || g_strcmp0(g_dbus_message_get_interface(message), "org.kde.StatusNotifierItem") != 0
        || g_strcmp0(g_dbus_message_get_member(message), "Activate") != 0)
        return message;
    GDBusMessage* reply = g_dbus_message_new_method_reply(message);
    g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
    g_object_unref(message);
    auto* menu = static_cast<GtkWidget*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
    if (!menu)
        return nullptr;
    g_main_context_invoke(
        nullptr,
        [](gpointer widget) {
            GtkMenu* popup = GTK_MENU(widget);
            GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(popup));
            GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
            GdkScreen* screen = nullptr;
            int x = 0;
            int y = 0;
            gdk_device_get_position(pointer, &screen, &x, &y);
            GdkWindow* root = gdk_screen_get_root_window(screen);
            // The menu grabs the pointer on behalf of a click; this one came over the bus.
            GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
            click->button.window = GDK_WINDOW(g_object_ref(root));
            click->button.time = GDK_CURRENT_TIME;
            click->button.button = 1;
            click->button.x_root = x;
            click->button.y_root = y;
            gdk_event_set_device(click, pointer);
            GdkRectangle at { x, y, 1, 1 };
            gtk_menu_popup_at_rect(popup, root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, click);
            gdk_event_free(click);
            g_object_unref(widget);
            return gboolean(G_SOURCE_REMOVE);
        },
        menu);
    return nullptr;
}

GDBusMessage* GtkStatusItem::withoutEmptyLabel(GDBusMessage* message)
{
    // Only the indicator's answers to GetAll carry these keys.
    if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_RETURN
        || g_strcmp0(g_dbus_message_get_signature(message), "a{sv}") != 0)
        return message;
    GVariant* body = propertiesWithoutEmptyLabel(g_dbus_message_get_body(message));
    if (!body)
        return message;
    GDBusMessage* copy = g_dbus_message_copy(message, nullptr);
    if (!copy) {
        g_variant_unref(g_variant_ref_sink(body));
        return message;
    }
    g_dbus_message_set_body(copy, body);
    g_object_unref(message);
    return copy;
}

void GtkStatusItem::menuWillOpen()
{
    if (m_menu && m_menu->delegate())
        m_menu->delegate()->menuWillOpen();
}

} // namespace vesko::platform::gtk
