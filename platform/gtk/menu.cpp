/*
 * Wraps GTK menu items and the menu that holds them. An entry owns one widget and turns its
 * "activate" signal into a call on its target. The menu owns the accelerator group and hands it to
 * an entry on joining, so a key equivalent set earlier takes effect only then. Adding or inserting
 * updates the menu shell and m_items together, because an index in m_items serves as a position in
 * the shell.
 */
#include "platform/gtk/menu.h"

#include <algorithm>

namespace vesko::platform::gtk {

GtkWallpaperMenuItem::GtkWallpaperMenuItem(MenuItemKind kind)
    : GtkWallpaperMenuItem(kind == MenuItemKind::check ? gtk_check_menu_item_new_with_label("")
                                                       : gtk_menu_item_new_with_label(""))
{
    // Separators come through the other constructors and get no handler. The handler reads target
    // and action at click time, so both may be set or changed after construction.
    m_activate = connectSignal<void(GtkMenuItem*)>(m_widget.get(), "activate", [this](GtkMenuItem*) {
        if (m_settingState)
            return;
        if (m_target && m_action != MenuAction::none)
            m_target->performMenuAction(m_action, *this);
    });
}

GtkWallpaperMenuItem::GtkWallpaperMenuItem()
    : GtkWallpaperMenuItem(gtk_separator_menu_item_new())
{
}

// GTK hands out new widgets with a floating reference, hence retain here, while the menu adopts
// the full reference of a new accelerator group.
GtkWallpaperMenuItem::GtkWallpaperMenuItem(GtkWidget* widget)
    : m_widget(GObjectPtr<GtkWidget>::retain(widget))
{
    gtk_widget_show(m_widget.get());
}

GtkWallpaperMenuItem::~GtkWallpaperMenuItem()
{
    // The menu shell holds its own reference, so the widget can outlive this object, and the
    // handler captures this.
    m_activate.disconnect();
}

void GtkWallpaperMenuItem::setAccelGroup(GtkAccelGroup* group)
{
    m_accelGroup = group;
    applyAccelerator();
}

void GtkWallpaperMenuItem::setTitle(const std::string& title)
{
    m_title = title;
    // A separator keeps its title for title() but must not get a label.
    if (GTK_IS_SEPARATOR_MENU_ITEM(m_widget.get()))
        return;
    // Without this an underscore could be taken as a mnemonic mark; "my_file" has to show as
    // written.
    gtk_menu_item_set_use_underline(GTK_MENU_ITEM(m_widget.get()), FALSE);
    gtk_menu_item_set_label(GTK_MENU_ITEM(m_widget.get()), title.c_str());
}

void GtkWallpaperMenuItem::setKeyEquivalent(const std::string& key)
{
    m_key = key;
    applyAccelerator();
}

// Replaces the installed accelerator with one for the first character of m_key: "q" gives Ctrl+Q,
// and further characters are ignored.
void GtkWallpaperMenuItem::applyAccelerator()
{
    if (m_acceleratorKey && m_accelGroup)
        gtk_widget_remove_accelerator(m_widget.get(), m_accelGroup, m_acceleratorKey, GDK_CONTROL_MASK);
    // Zero means none installed. It is cleared before the early returns so that a later call does
    // not remove the same accelerator twice.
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

void GtkWallpaperMenuItem::setEnabled(bool enabled)
{
    gtk_widget_set_sensitive(m_widget.get(), enabled);
}

void GtkWallpaperMenuItem::setChecked(bool checked)
{
    if (!GTK_IS_CHECK_MENU_ITEM(m_widget.get()))
        return;
    // A check item that changes its mark activates itself, exactly as a click does; that is
    // no choice of the user's, so no action is sent for it.
    m_settingState = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(m_widget.get()), checked);
    // GTK emits "activate" inside the call above, so the flag need not last longer.
    m_settingState = false;
}

GtkWallpaperMenu::GtkWallpaperMenu()
    : m_accelGroup(GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new()))
    , m_menu(GObjectPtr<GtkWidget>::retain(gtk_menu_new()))
{
    gtk_menu_set_accel_group(GTK_MENU(m_menu.get()), m_accelGroup.get());
}

std::shared_ptr<MenuItem> GtkWallpaperMenu::addItem(
    const std::string& title, MenuAction action, const std::string& key)
{
    auto item = std::make_shared<GtkWallpaperMenuItem>(MenuItemKind::plain);
    item->setTitle(title);
    item->setAction(action);
    item->setKeyEquivalent(key);
    addItem(item);
    return item;
}

void GtkWallpaperMenu::addItem(std::shared_ptr<MenuItem> item)
{
    auto* entry = dynamic_cast<GtkWallpaperMenuItem*>(item.get());
    if (!entry)
        return;
    entry->setAccelGroup(m_accelGroup.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(m_menu.get()), entry->widget());
    m_items.push_back(std::move(item));
}

void GtkWallpaperMenu::insertItem(std::shared_ptr<MenuItem> item, const MenuItem& after)
{
    auto at = std::find_if(
        m_items.begin(), m_items.end(), [&](const auto& entry) { return entry.get() == &after; });
    // An unknown neighbour is no error: the entry goes to the end.
    if (at == m_items.end())
        return addItem(std::move(item));
    auto* entry = dynamic_cast<GtkWallpaperMenuItem*>(item.get());
    if (!entry)
        return;
    entry->setAccelGroup(m_accelGroup.get());
    // With `after` at index 1 the new entry takes position 2, in the shell as in m_items.
    gtk_menu_shell_insert(
        GTK_MENU_SHELL(m_menu.get()), entry->widget(), static_cast<gint>(at - m_items.begin()) + 1);
    m_items.insert(at + 1, std::move(item));
}

void GtkWallpaperMenu::addSeparator()
{
    addItem(std::make_shared<GtkWallpaperMenuItem>());
}

} // namespace vesko::platform::gtk
