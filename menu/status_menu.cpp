// The status item and its menu: the application's only control. Its entries are made here once,
// each of a kind fixed at creation; menuWillOpen (menu/commands.cpp) refreshes their titles and
// check marks, and each port shows them as its own menu.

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

    std::shared_ptr<platform::Menu> menu = m_platform.makeMenu();
    menu->setDelegate(this);

    menu->addItem(name + " " + version(), platform::MenuAction::none, "")->setEnabled(false);
    menu->addSeparator();

    struct Entry {
        std::shared_ptr<platform::MenuItem> item;
        const char* title;
        platform::MenuAction action;
    };
    auto add = [this, &menu](const Entry& entry) {
        entry.item->setTitle(entry.title);
        entry.item->setTarget(this);
        entry.item->setAction(entry.action);
        menu->addItem(entry.item);
    };
    add({ m_platform.makeMenuItem(platform::MenuItemKind::plain), "Show Wallpaper",
        platform::MenuAction::peek });
    add({ pauseItem, "Pause Wallpaper", platform::MenuAction::togglePause });
    add({ m_platform.makeMenuItem(platform::MenuItemKind::plain), "Reload Wallpaper",
        platform::MenuAction::reload });

    // The scene's camera views, a section of their own after the wallpaper's own controls; the
    // check mark of the current one is set each time the menu opens.
    std::vector<app::SceneView> views = app::sceneViews(m_platform.bundle().infoRecords(app::kSceneViewsKey));
    if (!views.empty()) {
        menu->addSeparator();
        for (app::SceneView& view : views) {
            std::shared_ptr<platform::MenuItem> item = m_platform.makeMenuItem(platform::MenuItemKind::check);
            item->setTitle(view.title);
            item->setTarget(this);
            item->setAction(platform::MenuAction::pickView);
            item->setRepresentedObject(std::move(view.name));
            menu->addItem(item);
            viewItems.push_back(std::move(item));
        }
        menu->addSeparator();
    }

    add({ loginItem, "Open at Login", platform::MenuAction::toggleLogin });

    menu->addItem("Check for Updates\u2026", platform::MenuAction::checkForUpdates, "")
        ->setTarget(updater.get());

    autoItem->setTitle("Automatic Updates");
    autoItem->setAction(platform::MenuAction::toggleUpdates);
    autoItem->setTarget(this);
    menu->addItem(autoItem);

    menu->addSeparator();
    menu->addItem("Quit " + name, platform::MenuAction::quit, "q")->setTarget(this);

    statusMenu = menu;
    statusItem->setMenu(std::move(menu));
}

} // namespace vesko
