#include "platform/gtk/tray/menu.h"

#include <algorithm>

namespace vesko::platform::gtk {

GtkWallpaperMenu::GtkWallpaperMenu()
    : m_accelGroup(GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new()))
    , m_menu(GObjectPtr<GtkWidget>::retain(gtk_menu_new()))
{
    gtk_menu_set_accel_group(GTK_MENU(m_menu.get()), m_accelGroup.get());
}

GtkWallpaperMenu::~GtkWallpaperMenu()
{
    for (Item& item : m_items)
        item.activate.disconnect();
}

void GtkWallpaperMenu::show(const std::vector<MenuEntry>& entries)
{
    // The widgets are made again only when the entries' kinds have changed (a scene's views, or
    // the scenes, came or went); otherwise each shows its entry's state.
    const bool sameKinds = entries.size() == m_items.size()
        && std::equal(entries.begin(), entries.end(), m_items.begin(),
            [](const MenuEntry& entry, const Item& item) { return entry.kind == item.kind; });
    if (!sameKinds)
        make(entries);
    for (std::size_t i = 0; i < m_items.size(); ++i)
        showState(i, entries[i]);
}

void GtkWallpaperMenu::make(const std::vector<MenuEntry>& entries)
{
    for (Item& item : m_items) {
        item.activate.disconnect();
        if (item.inMenu)
            gtk_container_remove(GTK_CONTAINER(m_menu.get()), item.widget.get());
    }
    m_items.clear();
    m_items.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const MenuEntry& entry = entries[index];
        const bool marked = entry.kind == MenuItemKind::check || entry.kind == MenuItemKind::radio;
        GtkWidget* widget = marked                  ? gtk_check_menu_item_new_with_label("")
            : entry.kind == MenuItemKind::separator ? gtk_separator_menu_item_new()
                                                    : gtk_menu_item_new_with_label("");
        // A radio button's look only: the core keeps which one of the section is on, and trays
        // read the look as the kind (a group of GTK's own would turn one off by itself).
        if (entry.kind == MenuItemKind::radio)
            gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(widget), TRUE);
        Item item { entry.kind, GObjectPtr<GtkWidget>::retain(widget), {}, false };
        if (entry.kind != MenuItemKind::separator) {
            item.activate
                = connectSignal<void(GtkMenuItem*)>(widget, "activate", [this, index](GtkMenuItem*) {
                      if (!m_settingState && m_delegate)
                          m_delegate->menuEntryChosen(index);
                  });
            // Ctrl is this desktop's counterpart of the Command modifier.
            guint key = entry.keyEquivalent.empty()
                ? 0
                : gdk_unicode_to_keyval(g_utf8_get_char(entry.keyEquivalent.c_str()));
            if (key)
                gtk_widget_add_accelerator(
                    widget, "activate", m_accelGroup.get(), key, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
        }
        gtk_widget_show(widget);
        m_items.push_back(std::move(item));
    }
}

void GtkWallpaperMenu::showState(std::size_t index, const MenuEntry& entry)
{
    Item& item = m_items[index];
    GtkWidget* widget = item.widget.get();
    if (entry.hidden && item.inMenu) {
        gtk_container_remove(GTK_CONTAINER(m_menu.get()), widget);
        item.inMenu = false;
    } else if (!entry.hidden && !item.inMenu) {
        gint position = 0;
        for (std::size_t i = 0; i < index; ++i)
            position += m_items[i].inMenu ? 1 : 0;
        gtk_menu_shell_insert(GTK_MENU_SHELL(m_menu.get()), widget, position);
        item.inMenu = true;
    }
    if (item.kind == MenuItemKind::separator)
        return;
    gtk_menu_item_set_use_underline(GTK_MENU_ITEM(widget), FALSE);
    gtk_menu_item_set_label(GTK_MENU_ITEM(widget), entry.title.c_str());
    gtk_widget_set_sensitive(widget, entry.enabled);
    if (item.kind != MenuItemKind::check && item.kind != MenuItemKind::radio)
        return;
    // A check item that changes its mark activates itself, exactly as a click does; that is no
    // choice of the user's, so no action is sent for it.
    m_settingState = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), entry.checked);
    m_settingState = false;
}

} // namespace vesko::platform::gtk
