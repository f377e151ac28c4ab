/*
 * Presents the application in the desktop's tray through an AppIndicator and tells the menu's
 * delegate when the menu is about to open. Image, title and tooltip go straight to the indicator;
 * setMenu hands over the menu and switches the indicator to active. The calls from setMenu and
 * from both signal handlers meet in menuWillOpen, which goes through the shared m_menu.
 */
#include "platform/gtk/status_item.h"

namespace vesko::platform::gtk {

GtkStatusItem::GtkStatusItem(const GtkBundle& bundle, const std::string& identifier)
    : m_bundle(bundle)
    , m_indicator(GObjectPtr<AppIndicator>::adopt(
          app_indicator_new(identifier.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS)))
{
}

GtkStatusItem::~GtkStatusItem()
{
    // Both handlers capture this, so they are cut off before any member they use is gone.
    m_aboutToShow.disconnect();
    m_menuShown.disconnect();
    // The indicator goes first: the menu's export refers to the entries, which must outlive it.
    m_indicator.reset();
}

void GtkStatusItem::setImage(const Image& image)
{
    // Hosts draw the icon at their panel's size; they find it by name in the theme path.
    std::optional<std::filesystem::path> file = m_bundle.imageFile(image.name);
    if (!file)
        return;
    std::string stem = file->stem().string();
    app_indicator_set_icon_theme_path(m_indicator.get(), file->parent_path().c_str());
    app_indicator_set_icon_full(m_indicator.get(), stem.c_str(), image.name.c_str());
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
    // Connections to the previous menu end before m_menu lets go of it.
    m_aboutToShow.disconnect();
    m_menuShown.disconnect();
    m_menu = std::dynamic_pointer_cast<GtkMenuService>(menu);
    if (!m_menu)
        return;
    // The delegate gets its call before the indicator receives the menu, so entries it brings up
    // to date are there from the start.
    menuWillOpen();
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
    // g_object_get returned a reference of our own; root holds a separate one, released below.
    g_object_unref(server);
    if (!root)
        return;
    m_aboutToShow = connectSignal<gboolean(GObject*)>(root, "about-to-show", [this](GObject*) {
        menuWillOpen();
        return gboolean(FALSE);
    });
    g_object_unref(root);
}

void GtkStatusItem::menuWillOpen()
{
    if (m_menu && m_menu->delegate())
        m_menu->delegate()->menuWillOpen();
}

} // namespace vesko::platform::gtk
