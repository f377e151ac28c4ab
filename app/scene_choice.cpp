// Which scene the wallpaper shows: the one the command line or the user chose, in a view of its
// kind (a scene through the private scheme, a web page in a context of its own), and the way
// back to the bundle's own scene when a choice cannot be shown.

#include "app/defaults_values.h"
#include "app/wallpaper_app.h"
#include "app/wallpaper_view.h"
#include "content/pack_store.h"
#include "platform/value_read.h"

#include <algorithm>

namespace vesko {

namespace {

    // The view to show `scene` in: the current one where the scene offers it or offers none,
    // else the scene's first.
    const std::string& viewFor(const app::WallpaperScene& scene, const std::string& current)
    {
        auto holds = [&current](const app::SceneView& view) { return view.name == current; };
        if (scene.views.empty() || std::any_of(scene.views.begin(), scene.views.end(), holds))
            return current;
        return scene.views.front().name;
    }

} // namespace

void WallpaperApp::fitViewToScene()
{
    const std::string& fitting = viewFor(scene, cameraView);
    if (fitting == cameraView)
        return;
    cameraView = fitting;
    m_platform.defaults().setString("wallpaperView", cameraView);
}

void WallpaperApp::findScenes()
{
    std::vector<std::string> leftOut;
    std::vector<app::WallpaperScene> found;
    found.push_back(app::bundledScene(m_platform.bundle(), bundledContent, &leftOut));
    if (std::optional<std::string> address = m_platform.application().requestedPage()) {
        auto page = app::requestedPageScene(*address);
        if (auto* offered = std::get_if<app::WallpaperScene>(&page))
            found.push_back(std::move(*offered));
        else
            leftOut.push_back("the page of the command line is not shown: " + std::get<std::string>(page));
    }
    if (std::optional<std::filesystem::path> folder = m_platform.installedScenesFolder()) {
        for (const content::InstalledScene& installed : content::installedScenes(*folder, &leftOut))
            found.push_back(app::installedScene(installed, &leftOut));
    }
    // Each reason once a run: the menu reads the folder at every opening.
    for (const std::string& line : leftOut) {
        if (m_toldLeftOut.insert(line).second)
            log(line);
    }
    scenes = std::move(found);
}

void WallpaperApp::chooseFirstScene()
{
    findScenes();
    adoptScene(firstScene());
    // The bundled scene keeps the stored view as it stands, even one it does not offer.
    if (!scene.isBundled())
        fitViewToScene();
}

app::WallpaperScene WallpaperApp::firstScene()
{
    if (std::optional<std::string> address = m_platform.application().requestedPage()) {
        auto same = [&address](const app::WallpaperScene& offered) { return offered.name == *address; };
        if (auto page = std::find_if(scenes.begin(), scenes.end(), same); page != scenes.end()) {
            log("page " + *page->page);
            return *page;
        }
    }
    std::optional<std::string> stored = stringDefault(m_platform.defaults(), "wallpaperScene");
    if (!stored || *stored == scenes.front().name)
        return scenes.front();
    auto same = [&stored](const app::WallpaperScene& offered) {
        return offered.remembered && offered.name == *stored;
    };
    auto chosen = std::find_if(scenes.begin(), scenes.end(), same);
    if (chosen == scenes.end()) {
        // Nothing from the stored value goes into the log but a name that can be one.
        log("the scene " + (content::isSceneName(*stored) ? *stored : std::string("stored"))
            + " is not installed; showing the bundled scene");
        return scenes.front();
    }
    log("scene " + chosen->name);
    return *chosen;
}

void WallpaperApp::adoptScene(app::WallpaperScene next)
{
    scene = std::move(next);
    // A page is served by its own server; the handler keeps whatever it served last.
    if (!scene.page)
        handler->setRoot(scene.packFolder);
}

bool WallpaperApp::soundOn() const
{
    if (scene.isBundled())
        return true;
    if (!scene.remembered)
        return m_soundThisRun.contains(scene.name);
    return boolDefault(m_platform.defaults(), app::soundDefaultKey(scene.name)).value_or(false);
}

void WallpaperApp::applySound()
{
    // The pause is read afresh, so that a page loading while paused stays silent as well.
    const bool muted = !soundOn() || userPaused || m_rateStopped;
    if (!viewer || muted == m_pageMuted)
        return;
    m_pageMuted = muted;
    viewer->setMuted(muted);
}

std::shared_ptr<platform::WebView> WallpaperApp::makeViewFor(const app::WallpaperScene& next)
{
    // The screen list is read afresh: the view is sized from the screen as it is now.
    std::vector<platform::Rect> screens = m_platform.screens().screenFrames();
    platform::Rect screen = screens.empty() ? platform::Rect {} : screens.front();
    const platform::Rect frame { 0, 0, screen.width, screen.height };
    // A new view sounds and runs.
    m_pageMuted = false;
    m_pageHeld = false;
    std::shared_ptr<platform::WebView> view = next.page
        ? makePageView(m_platform, frame, storageOf(next))
        : makeWallpaperView(m_platform, frame, handler, next.isBundled() ? Content::bundled : Content::users,
            storageOf(next));
    view->setNavigationDelegate(this);
    return view;
}

void WallpaperApp::showScene(app::WallpaperScene next)
{
    adoptScene(std::move(next));
    fitViewToScene();
    // Each scene in a view of its own, made for its kind of content.
    if (window) {
        viewer = makeViewFor(scene);
        window->setContentView(viewer);
    }
    composeStatusMenu();
    // The choice is the user's, as a reload is: the reload budget starts afresh.
    recovery.reset();
    appliedRate.reset();
    if (viewer)
        loadEntryPage();
}

void WallpaperApp::pickScene(const platform::MenuEntry& item)
{
    std::optional<std::string> chosen = platform::valueAs<std::string>(item.representedObject);
    auto same = [&chosen](const app::WallpaperScene& offered) { return offered.name == chosen; };
    auto offered = std::find_if(scenes.begin(), scenes.end(), same);
    if (!chosen || offered == scenes.end())
        return;
    log(offered->page && !offered->remembered ? "page " + *offered->page : "scene " + offered->name);
    if (offered->remembered)
        m_platform.defaults().setString("wallpaperScene", offered->name);
    showScene(*offered);
}

bool WallpaperApp::sceneIsGone()
{
    if (scene.page || scene.isBundled())
        return false;
    if (content::PackStore(scene.packFolder).hasEntryPage(scene.name))
        return false;
    log("the scene " + scene.name + " is no longer installed; showing the bundled scene");
    showScene(scenes.front());
    return true;
}

void WallpaperApp::pageFailed(const std::string& description)
{
    log("load failed: " + description);
    if (!scene.page)
        return;
    log("the page " + *scene.page + " cannot be shown; showing the bundled scene");
    showScene(scenes.front());
}

} // namespace vesko
