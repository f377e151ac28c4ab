// The scenes the wallpaper can show: the bundle's own, a web page the command line asked for,
// and the scenes the user installed, as the status menu offers them.
#pragma once

#include "app/scene_views.h"
#include "content/installed_scenes.h"
#include "platform/platform.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vesko::app {

struct WallpaperScene {
    // The scene's name, which the "wallpaperScene" default holds and which begins every path the
    // scene serves; for a page of the command line, its address.
    std::string name;
    std::string title; // the menu entry's title
    // The pack folder the private scheme serves the scene from; none for a web page.
    std::optional<std::filesystem::path> packFolder;
    std::vector<SceneView> views; // the camera views the menu offers
    std::optional<std::string> page; // the web page shown in place of a scene
    // Whether choosing it is kept in "wallpaperScene": a page of the command line is not.
    bool remembered = true;

    bool isBundled() const { return name == content::kBundledSceneName; }
};

// The default that holds whether the user turned sound on for the scene `name`.
inline std::string soundDefaultKey(const std::string& name)
{
    return "sceneSound." + name;
}

// The bundle's own scene, served from `contentRoot`: its views as the bundle's information
// declares them (see sceneViews), its title from its scene.json pack, else its name.
WallpaperScene bundledScene(const platform::Bundle& bundle,
    const std::optional<std::filesystem::path>& contentRoot, std::vector<std::string>* leftOut = nullptr);

// An installed scene, its menu views held to the same rules as the bundle's.
WallpaperScene installedScene(
    const content::InstalledScene& scene, std::vector<std::string>* leftOut = nullptr);

// The page of the command line, or why it cannot be shown (see content::pageAddressProblem).
std::variant<WallpaperScene, std::string> requestedPageScene(const std::string& address);

} // namespace vesko::app
