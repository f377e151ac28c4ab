// The status item and its menu: the application's only control. Its entries (menu/menu_model.h)
// are made here once, each of a kind fixed at creation; menuWillOpen (menu/commands.cpp)
// refreshes their titles and check marks, and each port shows them as its own menu.

#include "app/scene_views.h"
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

    using platform::MenuAction;
    using platform::MenuItemKind;
    menu::MenuModel& entries = statusEntries;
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

    // The scene's camera views, a section of their own after the wallpaper's own controls; the
    // check mark of the current one is set each time the menu opens.
    std::vector<std::string> leftOut;
    std::vector<app::SceneView> views
        = app::sceneViews(m_platform.bundle().infoRecords(app::kSceneViewsKey), &leftOut);
    for (const std::string& line : leftOut)
        log(line);
    if (!views.empty()) {
        entries.addSeparator();
        for (app::SceneView& view : views) {
            viewItems.push_back(entries.add({ .kind = MenuItemKind::check,
                .title = std::move(view.title),
                .action = MenuAction::pickView,
                .representedObject = std::move(view.name) }));
        }
        entries.addSeparator();
    }

    loginItem = entries.add(
        { .kind = MenuItemKind::check, .title = "Open at Login", .action = MenuAction::toggleLogin });
    // The update controller's check: the core runs it when the entry is chosen.
    entries.add({ .title = "Check for Updates\u2026", .action = MenuAction::checkForUpdates });
    autoItem = entries.add(
        { .kind = MenuItemKind::check, .title = "Automatic Updates", .action = MenuAction::toggleUpdates });
    entries.addSeparator();
    entries.add({ .title = "Quit " + name, .action = MenuAction::quit, .keyEquivalent = "q" });

    std::shared_ptr<platform::Menu> menu = m_platform.makeMenu();
    menu->setDelegate(this);
    statusMenu = menu;
    showStatusMenu();
    statusItem->setMenu(std::move(menu));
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
