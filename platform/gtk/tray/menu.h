// The status menu: a GtkMenu that shows the core's entries as GtkMenuItems, GtkCheckMenuItems
// for check entries and GtkSeparatorMenuItems, made on the first show and again whenever the
// entries' kinds change; key equivalents show as Ctrl accelerators.
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/platform.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace vesko::platform::gtk {

class GtkWallpaperMenu final : public Menu {
public:
    GtkWallpaperMenu();
    ~GtkWallpaperMenu() override;
    GtkWallpaperMenu(const GtkWallpaperMenu&) = delete;
    GtkWallpaperMenu& operator=(const GtkWallpaperMenu&) = delete;

    GtkMenu* menu() const { return GTK_MENU(m_menu.get()); }
    MenuDelegate* delegate() const { return m_delegate; }

    void setDelegate(MenuDelegate* delegate) override { m_delegate = delegate; }
    void show(const std::vector<MenuEntry>& entries) override;

private:
    // One entry's widget and what it shows.
    struct Item {
        MenuItemKind kind = MenuItemKind::plain;
        GObjectPtr<GtkWidget> widget;
        SignalConnection activate;
        // Whether the widget is in the menu: a hidden entry is left out of it, so that no host
        // reading the exported menu sees it.
        bool inMenu = false;
    };

    void make(const std::vector<MenuEntry>& entries);
    void showState(std::size_t index, const MenuEntry& entry);

    // Declared first, so it ends last: the entries' accelerator labels let go of it as they end.
    GObjectPtr<GtkAccelGroup> m_accelGroup;
    GObjectPtr<GtkWidget> m_menu;
    MenuDelegate* m_delegate = nullptr;
    std::vector<Item> m_items;
    // Set while the menu changes a check mark, which activates the entry as a click would.
    bool m_settingState = false;
};

} // namespace vesko::platform::gtk
