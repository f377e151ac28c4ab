// The status item: an AppIndicator (StatusNotifierItem, its menu exported over DBusMenu)
// showing the bundle's image, or its title as the indicator's label. The tool tip is the
// indicator's title, which hosts show on hover.
//
// The menu's delegate hears that the menu is about to open from the DBusMenu about-to-show of
// the menu's root (a host's AboutToShow(0)), and from the GtkMenu's "show" where the indicator
// falls back to a tray icon and pops the menu up itself. Once more before the menu is first
// published, so that entries that take a check mark are check items from the start.
//
// Hosts that send a left click as the item's Activate (LXQt's panel does), which the indicator
// does not answer, get it answered here: the menu opens at the pointer, as on a right click.
// The indicator's empty label is left out of the properties it sends (MATE would show it in
// place of the icon).
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/storage/bundle.h"
#include "platform/gtk/tray/menu.h"
#include "platform/platform.h"

#include <libayatana-appindicator/app-indicator.h>

namespace vesko::platform::gtk {

class GtkStatusItem final : public StatusItem {
public:
    GtkStatusItem(const GtkBundle& bundle, const std::string& identifier);
    ~GtkStatusItem() override;
    GtkStatusItem(const GtkStatusItem&) = delete;
    GtkStatusItem& operator=(const GtkStatusItem&) = delete;

    void setImage(const Image& image) override;
    void setTitle(const std::string& title) override;
    void setToolTip(const std::string& toolTip) override;
    // `menu` must come from the same platform.
    void setMenu(std::shared_ptr<Menu> menu) override;
    // Shown while a status-notifier watcher holds the item, or, where none runs, while an X11
    // tray takes the fallback icon; shown as long as neither is known yet.
    bool isShown() const override;
    std::string placeName() const override { return "the panel's tray"; }

private:
    void menuWillOpen();
    static GDBusMessage* filterItemMessages(
        GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data);
    static GDBusMessage* withoutEmptyLabel(GDBusMessage* message);

    struct ActivateFilter {
        GObjectPtr<GDBusConnection> connection;
        guint id = 0;
    };

    const GtkBundle& m_bundle;
    GObjectPtr<AppIndicator> m_indicator;
    std::shared_ptr<GtkWallpaperMenu> m_menu;
    SignalConnection m_aboutToShow;
    SignalConnection m_menuShown;
    SignalConnection m_connectionChanged;
    bool m_connected = false; // to a status-notifier watcher
    // The menu as the bus thread's filter finds it: a weak reference, read on the main thread.
    GWeakRef* m_menuForActivate;
    ActivateFilter m_activate;
};

} // namespace vesko::platform::gtk
