// The status menu: a GtkMenu whose entries are GtkMenuItems, GtkCheckMenuItems for check entries
// and GtkSeparatorMenuItems; key equivalents show as Ctrl accelerators.
#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

#include <gtk/gtk.h>

namespace vesko::platform::gtk {

class GtkWallpaperMenuItem final : public MenuItem {
public:
    explicit GtkWallpaperMenuItem(MenuItemKind kind);
    // A separator.
    GtkWallpaperMenuItem();
    ~GtkWallpaperMenuItem() override;
    GtkWallpaperMenuItem(const GtkWallpaperMenuItem&) = delete;
    GtkWallpaperMenuItem& operator=(const GtkWallpaperMenuItem&) = delete;

    GtkWidget* widget() const { return m_widget.get(); }
    // The menu's accelerators, for key equivalents; set when the entry joins a menu.
    void setAccelGroup(GtkAccelGroup* group);

    void setTitle(const std::string& title) override;
    std::string title() const override { return m_title; }
    void setTarget(MenuTarget* target) override { m_target = target; }
    void setAction(MenuAction action) override { m_action = action; }
    void setKeyEquivalent(const std::string& key) override;
    void setEnabled(bool enabled) override;
    void setChecked(bool checked) override;
    void setRepresentedObject(std::optional<Value> object) override
    {
        m_representedObject = std::move(object);
    }
    std::optional<Value> representedObject() const override { return m_representedObject; }

private:
    explicit GtkWallpaperMenuItem(GtkWidget* widget);
    void applyAccelerator();

    GObjectPtr<GtkWidget> m_widget;
    GtkAccelGroup* m_accelGroup = nullptr;
    std::string m_title;
    MenuTarget* m_target = nullptr;
    MenuAction m_action = MenuAction::none;
    std::string m_key;
    guint m_acceleratorKey = 0;
    std::optional<Value> m_representedObject;
    bool m_settingState = false;
    SignalConnection m_activate;
};

class GtkWallpaperMenu final : public Menu {
public:
    GtkWallpaperMenu();
    GtkMenu* menu() const { return GTK_MENU(m_menu.get()); }
    MenuDelegate* delegate() const { return m_delegate; }

    void setDelegate(MenuDelegate* delegate) override { m_delegate = delegate; }
    std::shared_ptr<MenuItem> addItem(
        const std::string& title, MenuAction action, const std::string& key) override;
    // `item` must come from the same platform.
    void addItem(std::shared_ptr<MenuItem> item) override;
    // `item` must come from the same platform.
    void insertItem(std::shared_ptr<MenuItem> item, const MenuItem& after) override;
    void addSeparator() override;

private:
    // Declared first, so it ends last: the entries' accelerator labels let go of it as they end.
    GObjectPtr<GtkAccelGroup> m_accelGroup;
    GObjectPtr<GtkWidget> m_menu;
    MenuDelegate* m_delegate = nullptr;
    std::vector<std::shared_ptr<MenuItem>> m_items;
};

} // namespace vesko::platform::gtk
