/*
 * Builds a WallpaperScene from each of three sources: the bundle, an installed scene's description
 * and an address. Declared views pass through sceneViews in both cases that have them, so one set
 * of rules holds. What is turned down comes back as text, either added to `leftOut` or in place of
 * the scene.
 */
#include "app/scenes.h"

#include "content/pack_store.h"
#include "url/url_components.h"

namespace vesko::app {

namespace {

    // Puts the views back into the form of information records, so that sceneViews can judge them
    // as it does the bundle's.
    std::vector<SceneView> menuViewsOf(
        const std::vector<content::SceneMenuView>& declared, std::vector<std::string>* leftOut)
    {
        std::vector<platform::InfoRecord> records;
        records.reserve(declared.size());
        for (const content::SceneMenuView& view : declared)
            records.push_back({ { "name", view.name }, { "title", view.title } });
        return sceneViews(records, leftOut);
    }

} // namespace

WallpaperScene bundledScene(const platform::Bundle& bundle,
    const std::optional<std::filesystem::path>& contentRoot, std::vector<std::string>* leftOut)
{
    WallpaperScene scene;
    scene.name = std::string(content::kBundledSceneName);
    scene.packFolder = contentRoot;
    scene.views = sceneViews(bundle.infoRecords(kSceneViewsKey), leftOut);
    scene.title = scene.name;
    // The name set above stays as the title when there is no content root or its description
    // cannot be read.
    if (contentRoot) {
        auto described = content::readInstalledDescription(*contentRoot, scene.name);
        if (const auto* description = std::get_if<content::SceneDescription>(&described))
            scene.title = description->title;
    }
    return scene;
}

WallpaperScene installedScene(const content::InstalledScene& scene, std::vector<std::string>* leftOut)
{
    std::vector<std::string> views;
    // The reasons are gathered in a list of their own first, so that each can be given the scene's
    // name before it joins the caller's. Without `leftOut` none are gathered.
    WallpaperScene chosen { scene.description.name, scene.description.title, scene.folder,
        menuViewsOf(scene.description.menuViews, leftOut ? &views : nullptr), scene.description.page, true };
    if (leftOut) {
        for (std::string& line : views)
            leftOut->push_back("scene " + chosen.name + ": " + line);
    }
    // A web page is not served from a folder; with none set, `packFolder` and `page` are not both
    // present.
    if (chosen.page)
        chosen.packFolder.reset();
    return chosen;
}

std::variant<WallpaperScene, std::string> requestedPageScene(const std::string& address)
{
    // The problem text continues the sentence begun here, and findScenes puts its own words before
    // the whole.
    if (std::optional<std::string> problem = content::pageAddressProblem(address))
        return "the address " + *problem;
    std::optional<url::UrlComponents> components = url::UrlComponents::parse(address);
    WallpaperScene page;
    // The full address serves as the name, by which SceneChoice finds the page again and keeps its
    // sound setting for the run.
    page.name = address;
    // The host as written: decoded, it could hold a line break.
    page.title = "Web Page: " + components->percentEncodedHost().value_or(address);
    page.page = address;
    page.remembered = false;
    return page;
}

} // namespace vesko::app
