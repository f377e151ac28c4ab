// The status item and its menu: the application's only control. Its entries (menu/menu_model.h)
// are composed here, when the menu is made and again when the scenes or the scene shown have
// changed; menuWillOpen (menu/commands.cpp) refreshes their titles and check marks, and each
// port shows them as its own menu.

#include "app/wallpaper_app.h"

namespace vesko {

namespace {
    constexpr double kStatusImagePoints = 17;
}

void WallpaperApp::buildStatusMenu()
{
    statusItem = m_platform.makeStatusItem();
    if (std::optional<platform::Image> image = m_platform.bundle().imageNamed("ZovoDize")) {
        image->width = kStatusImagePoints;
        image->height = kStatusImagePoints;
        statusItem->setImage(*image);
    } else {
        statusItem->setTitle(name);
    }
    statusItem->setToolTip(name);

    composeStatusMenu();

    std::shared_ptr<platform::Menu> menu = m_platform.makeMenu();
    menu->setDelegate(this);
    statusMenu = menu;
    showStatusMenu();
    statusItem->setMenu(std::move(menu));
}

void WallpaperApp::composeStatusMenu()
{
    using platform::MenuAction;
    using platform::MenuItemKind;
    menu::MenuModel& entries = statusEntries;
    entries.clear();
    entries.add({ .title = name + " " + version(), .enabled = false });
    entries.addSeparator();

    entries.add({ .title = "Show Wallpaper", .action = MenuAction::peek });
    pauseItem = entries.add({ .title = "Pause Wallpaper", .action = MenuAction::togglePause });
    // Offered only on a desktop whose icons lie on a window of their own.
    aboveIconsItem = entries.add({ .kind = MenuItemKind::check,
        .title = "Show Above Desktop Icons",
        .action = MenuAction::toggleAboveDesktopIcons,
        .hidden = !desktopIconsFound });
    entries.add({ .title = "Reload Wallpaper", .action = MenuAction::reload });

    // The scenes, a section of their own where there is more than the bundle's; the check mark
    // of the one shown is set each time the menu opens.
    sceneItems.clear();
    if (scenes.size() > 1) {
        entries.addSeparator();
        for (const app::WallpaperScene& offered : scenes) {
            sceneItems.push_back(entries.add({ .kind = MenuItemKind::radio,
                .title = offered.title,
                .action = MenuAction::pickScene,
                .representedObject = offered.name }));
        }
    }

    // The scene's own entries, a section after the wallpaper's controls: its camera views, and
    // its sound where the scene is the user's.
    viewItems.clear();
    const bool ownSound = !scene.isBundled();
    if (!scene.views.empty() || ownSound)
        entries.addSeparator();
    for (const app::SceneView& view : scene.views) {
        viewItems.push_back(entries.add({ .kind = MenuItemKind::radio,
            .title = view.title,
            .action = MenuAction::pickView,
            .representedObject = view.name }));
    }
    soundItem = entries.add({ .kind = MenuItemKind::check,
        .title = "Play Sound",
        .action = MenuAction::toggleSound,
        .hidden = !ownSound });
    if (!sceneItems.empty() || !viewItems.empty() || ownSound)
        entries.addSeparator();

    loginItem = entries.add(
        { .kind = MenuItemKind::check, .title = "Open at Login", .action = MenuAction::toggleLogin });
    // The update controller's check: the core runs it when the entry is chosen.
    entries.add({ .title = "Check for Updates\u2026", .action = MenuAction::checkForUpdates });
    autoItem = entries.add(
        { .kind = MenuItemKind::check, .title = "Automatic Updates", .action = MenuAction::toggleUpdates });
    entries.addSeparator();
    entries.add({ .title = "Quit " + name, .action = MenuAction::quit, .keyEquivalent = "q" });
}

void WallpaperApp::showStatusMenu()
{
    if (std::shared_ptr<platform::Menu> menu = statusMenu.lock())
        menu->show(statusEntries.entries());
}

void WallpaperApp::menuEntryChosen(std::size_t index)
{
    if (!statusEntries.holds(index))
        return;
    // A copy: the action may change the model.
    const platform::MenuEntry entry = statusEntries[index];
    if (entry.enabled && !entry.hidden)
        performMenuAction(entry);
}

} // namespace vesko
