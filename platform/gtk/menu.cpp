#include "platform/gtk/menu.h"

#include <algorithm>

namespace vesko::platform::gtk {

GtkMenuItemService::GtkMenuItemService(bool separator)
    : m_widget(GObjectPtr<GtkWidget>::retain(
        separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label("")))
{
    gtk_widget_show(m_widget.get());
    if (!separator)
        connectActivate();
}

GtkMenuItemService::~GtkMenuItemService()
{
    m_activate.disconnect();
}

void GtkMenuItemService::connectActivate()
{
    m_activate = connectSignal<void(GtkMenuItem*)>(m_widget.get(), "activate", [this](GtkMenuItem*) {
        if (m_settingState)
            return;
        if (m_target && m_action != MenuAction::none)
            m_target->performMenuAction(m_action, *this);
    });
}

void GtkMenuItemService::setAccelGroup(GtkAccelGroup* group)
{
    m_accelGroup = group;
    applyAccelerator();
}

void GtkMenuItemService::setTitle(const std::string& title)
{
    m_title = title;
    if (GTK_IS_SEPARATOR_MENU_ITEM(m_widget.get()))
        return;
    gtk_menu_item_set_use_underline(GTK_MENU_ITEM(m_widget.get()), FALSE);
    gtk_menu_item_set_label(GTK_MENU_ITEM(m_widget.get()), title.c_str());
}

void GtkMenuItemService::setKeyEquivalent(const std::string& key)
{
    m_key = key;
    applyAccelerator();
}

void GtkMenuItemService::applyAccelerator()
{
    if (m_acceleratorKey && m_accelGroup)
        gtk_widget_remove_accelerator(m_widget.get(), m_accelGroup, m_acceleratorKey, GDK_CONTROL_MASK);
    m_acceleratorKey = 0;
    if (m_key.empty() || !m_accelGroup || GTK_IS_SEPARATOR_MENU_ITEM(m_widget.get()))
        return;
    // Ctrl is this desktop's counterpart of the Command modifier.
    guint key = gdk_unicode_to_keyval(g_utf8_get_char(m_key.c_str()));
    if (!key)
        return;
    m_acceleratorKey = key;
    gtk_widget_add_accelerator(
        m_widget.get(), "activate", m_accelGroup, key, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
}

void GtkMenuItemService::setEnabled(bool enabled)
{
    gtk_widget_set_sensitive(m_widget.get(), enabled);
}

void GtkMenuItemService::setState(int state)
{
    if (GTK_IS_SEPARATOR_MENU_ITEM(m_widget.get()))
        return;
    if (!GTK_IS_CHECK_MENU_ITEM(m_widget.get()))
        becomeCheckItem();
    // A check item that changes its mark activates itself, exactly as a click does; that is
    // no choice of the user's, so no action is sent for it.
    m_settingState = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(m_widget.get()), state == 1);
    m_settingState = false;
}

void GtkMenuItemService::becomeCheckItem()
{
    GtkWidget* old = m_widget.get();
    GtkWidget* check = gtk_check_menu_item_new_with_label(m_title.c_str());
    gtk_widget_set_sensitive(check, gtk_widget_get_sensitive(old));
    gtk_widget_show(check);

    GtkWidget* parent = gtk_widget_get_parent(old);
    int position = -1;
    if (parent) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(parent));
        position = g_list_index(children, old);
        g_list_free(children);
    }
    if (m_acceleratorKey && m_accelGroup)
        gtk_widget_remove_accelerator(old, m_accelGroup, m_acceleratorKey, GDK_CONTROL_MASK);
    m_acceleratorKey = 0;
    m_activate.disconnect();
    if (parent)
        gtk_container_remove(GTK_CONTAINER(parent), old);
    m_widget = GObjectPtr<GtkWidget>::retain(check);
    if (parent)
        gtk_menu_shell_insert(GTK_MENU_SHELL(parent), check, position);
    connectActivate();
    applyAccelerator();
}

GtkMenuService::GtkMenuService()
    : m_accelGroup(GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new()))
    , m_menu(GObjectPtr<GtkWidget>::retain(gtk_menu_new()))
{
    gtk_menu_set_accel_group(GTK_MENU(m_menu.get()), m_accelGroup.get());
}

std::shared_ptr<MenuItem> GtkMenuService::addItem(
    const std::string& title, MenuAction action, const std::string& key)
{
    auto item = std::make_shared<GtkMenuItemService>();
    item->setTitle(title);
    item->setAction(action);
    item->setKeyEquivalent(key);
    addItem(item);
    return item;
}

void GtkMenuService::addItem(std::shared_ptr<MenuItem> item)
{
    auto* entry = dynamic_cast<GtkMenuItemService*>(item.get());
    if (!entry)
        return;
    entry->setAccelGroup(m_accelGroup.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(m_menu.get()), entry->widget());
    m_items.push_back(std::move(item));
}

void GtkMenuService::insertItem(std::shared_ptr<MenuItem> item, const MenuItem& after)
{
    auto at = std::find_if(
        m_items.begin(), m_items.end(), [&](const auto& entry) { return entry.get() == &after; });
    if (at == m_items.end())
        return addItem(std::move(item));
    auto* entry = dynamic_cast<GtkMenuItemService*>(item.get());
    if (!entry)
        return;
    entry->setAccelGroup(m_accelGroup.get());
    gtk_menu_shell_insert(
        GTK_MENU_SHELL(m_menu.get()), entry->widget(), static_cast<gint>(at - m_items.begin()) + 1);
    m_items.insert(at + 1, std::move(item));
}

void GtkMenuService::addSeparator()
{
    addItem(std::make_shared<GtkMenuItemService>(true));
}

} // namespace vesko::platform::gtk
