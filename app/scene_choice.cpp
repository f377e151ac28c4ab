/*
 * Keeps the list of scenes on offer, a copy of the one shown and the name of its camera view, and
 * ties them to the stored defaults and to the handler that serves packs. findScenes fills the list
 * and has to run before anything reads its front entry, as chooseFirstScene makes sure. A later
 * change takes two steps: pick looks a name up, stores the choice and returns a copy, and adopt
 * makes that copy current. adopt goes through show, which points the handler at the scene's
 * folder, and then through fitViewToScene, which may replace the view and store it.
 */
#include "app/scene_choice.h"

#include "app/defaults_values.h"
#include "content/pack_store.h"
#include "log/log.h"
#include "platform/value_read.h"

#include <algorithm>

namespace vesko::app {

namespace {

    // The view to show `scene` in: the current one where the scene offers it or offers none,
    // else the scene's first.
    const std::string& viewFor(const WallpaperScene& scene, const std::string& current)
    {
        auto holds = [&current](const SceneView& view) { return view.name == current; };
        if (scene.views.empty() || std::any_of(scene.views.begin(), scene.views.end(), holds))
            return current;
        // With the views "top" and "side" and a current view of "wide", the answer is "top". The
        // result refers into one of the two arguments, so it must not outlive them.
        return scene.views.front().name;
    }

} // namespace

// Members are initialised in the order the class declares them: handler has to stay before
// bundledContent, which reads its root. That root is remembered here because show later moves the
// handler to other folders.
SceneChoice::SceneChoice(platform::Platform& platform)
    : m_platform(platform)
    , handler(std::make_shared<content::NimbrelSchemeHandler>(
          content::NimbrelSchemeHandler::fromResources(platform.bundle().resourcesFolder())))
    , bundledContent(handler->root())
    , cameraView(stringDefault(platform.defaults(), "wallpaperView").value_or("shot"))
{
    // Packs are read and decoded off the main loop: a large one would hold the wallpaper and
    // its menu up.
    handler->setRunLoop(&platform.runLoop());
}

void SceneChoice::log(std::string_view message) const
{
    // Qualified, because a plain log would find this member and not the function of the namespace.
    vesko::log(m_platform, message);
}

void SceneChoice::fitViewToScene()
{
    const std::string& fitting = viewFor(scene, cameraView);
    // Nothing is written to the defaults while the view stays as it is.
    if (fitting == cameraView)
        return;
    cameraView = fitting;
    m_platform.defaults().setString("wallpaperView", cameraView);
}

void SceneChoice::findScenes()
{
    std::vector<std::string> leftOut;
    std::vector<WallpaperScene> found;
    // The bundled scene goes in first and unconditionally: bundled() and firstScene take the front
    // entry without a check for an empty list.
    found.push_back(bundledScene(m_platform.bundle(), bundledContent, &leftOut));
    if (std::optional<std::string> address = m_platform.application().requestedPage()) {
        auto page = requestedPageScene(*address);
        if (auto* offered = std::get_if<WallpaperScene>(&page))
            found.push_back(std::move(*offered));
        else
            leftOut.push_back("the page of the command line is not shown: " + std::get<std::string>(page));
    }
    if (std::optional<std::filesystem::path> folder = m_platform.installedScenesFolder()) {
        for (const content::InstalledScene& installed : content::installedScenes(*folder, &leftOut))
            found.push_back(installedScene(installed, &leftOut));
    }
    // Each reason once a run: the menu reads the folder at every opening.
    for (const std::string& line : leftOut) {
        if (m_toldLeftOut.insert(line).second)
            log(line);
    }
    // The old list is replaced as a whole, so references into it do not survive this call. The
    // scene shown does, since `scene` is a copy.
    scenes = std::move(found);
}

void SceneChoice::chooseFirstScene()
{
    findScenes();
    show(firstScene());
    // The bundled scene keeps the stored view as it stands, even one it does not offer.
    if (!scene.isBundled())
        fitViewToScene();
}

WallpaperScene SceneChoice::firstScene()
{
    if (std::optional<std::string> address = m_platform.application().requestedPage()) {
        // requestedPageScene uses the address as the scene's name, so the two compare directly.
        // When the page was turned down, no entry matches and the stored choice is tried next.
        auto same = [&address](const WallpaperScene& offered) { return offered.name == *address; };
        if (auto page = std::find_if(scenes.begin(), scenes.end(), same); page != scenes.end()) {
            log("page " + *page->page);
            return *page;
        }
    }
    std::optional<std::string> stored = stringDefault(m_platform.defaults(), "wallpaperScene");
    if (!stored || *stored == scenes.front().name)
        return scenes.front();
    // Entries that are not remembered are passed over, so a stored text equal to the command
    // line's address does not select that page.
    auto same
        = [&stored](const WallpaperScene& offered) { return offered.remembered && offered.name == *stored; };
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

void SceneChoice::adopt(WallpaperScene next)
{
    // show comes first, since fitViewToScene reads the views of the scene now shown.
    show(std::move(next));
    fitViewToScene();
}

void SceneChoice::show(WallpaperScene next)
{
    // From here on `next` is moved from, so the lines below read `scene`.
    scene = std::move(next);
    // A page is served by its own server; the handler keeps whatever it served last.
    if (!scene.page)
        handler->setRoot(scene.packFolder);
}

std::optional<WallpaperScene> SceneChoice::pick(const std::string& name)
{
    auto same = [&name](const WallpaperScene& offered) { return offered.name == name; };
    auto offered = std::find_if(scenes.begin(), scenes.end(), same);
    if (offered == scenes.end())
        return std::nullopt;
    // An installed scene may itself be a web page; it is remembered and is logged by its name,
    // while a page of the command line is logged by its address.
    log(offered->page && !offered->remembered ? "page " + *offered->page : "scene " + offered->name);
    if (offered->remembered)
        m_platform.defaults().setString("wallpaperScene", offered->name);
    // Returns a copy and leaves the scene shown as it is; the copy stays good when findScenes runs
    // again.
    return *offered;
}

bool SceneChoice::shownIsGone()
{
    // A scene shown as a web page has no pack folder to look into, and the bundled one is what the
    // others fall back to.
    if (scene.page || scene.isBundled())
        return false;
    if (content::PackStore(scene.packFolder).hasEntryPage(scene.name))
        return false;
    log("the scene " + scene.name + " is no longer installed; showing the bundled scene");
    return true;
}

bool SceneChoice::pickView(const std::optional<platform::Value>& view)
{
    std::optional<std::string> name = platform::valueAs<std::string>(view);
    if (!name)
        return false;
    cameraView = *name;
    log("view " + cameraView);
    m_platform.defaults().setString("wallpaperView", cameraView);
    return true;
}

bool SceneChoice::soundOn() const
{
    if (scene.isBundled())
        return true;
    if (!scene.remembered)
        return m_soundThisRun.contains(scene.name);
    // An installed scene is silent until its default holds true; an absent value or one of another
    // type reads as off.
    return boolDefault(m_platform.defaults(), soundDefaultKey(scene.name)).value_or(false);
}

void SceneChoice::toggleSound()
{
    if (scene.isBundled())
        return;
    // Taken before either store changes, since soundOn reads the same places that are written
    // below.
    const bool on = !soundOn();
    if (scene.remembered)
        m_platform.defaults().setBool(soundDefaultKey(scene.name), on);
    else if (on)
        m_soundThisRun.insert(scene.name);
    else
        m_soundThisRun.erase(scene.name);
    log(on ? "sound on" : "sound off");
}

} // namespace vesko::app
