// Which scene the wallpaper shows, and in which camera view: the scenes there are (the bundle's
// own, a page of the command line, the installed ones), the one chosen (by the command line, the
// user, or as stored), the way back to the bundle's own scene when a choice cannot be shown,
// and whether each may sound. It serves the shown scene's packs through the private scheme's
// handler. The fields carry the names the wallpaper's design gives them (`scenes`, `scene`,
// `cameraView`, `handler`).
#pragma once

#include "app/scenes.h"
#include "content/nimbrel_scheme_handler.h"
#include "platform/platform.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesko::app {

class SceneChoice {
public:
    // The camera view starts as the "wallpaperView" default has it.
    explicit SceneChoice(platform::Platform& platform);

    // The private scheme's handler, which serves the packs of the scene shown.
    const std::shared_ptr<content::NimbrelSchemeHandler>& schemeHandler() const { return handler; }
    const WallpaperScene& shown() const { return scene; }
    // The scenes offered, the bundle's own first.
    const std::vector<WallpaperScene>& offered() const { return scenes; }
    const WallpaperScene& bundled() const { return scenes.front(); }
    const std::string& view() const { return cameraView; }

    // Reads the installed scenes afresh; a line for the log about each one left out, once.
    void findScenes();
    // Reads the scenes and adopts the first one to show: the scene of the command line, else
    // the stored choice, else the bundle's own.
    void chooseFirstScene();
    // Makes `next` the scene shown, its packs the ones the handler serves, in a view it offers.
    void adopt(WallpaperScene next);
    // The offered scene `name`, made the stored choice where it is remembered, and logged; none
    // where none is offered by that name.
    std::optional<WallpaperScene> pick(const std::string& name);
    // Whether the installed scene shown is no longer installed; logs that the bundled scene
    // shows instead, which the caller then shows.
    bool shownIsGone();

    // Makes `view` the camera view, logged and stored. The view's name as a menu entry holds it:
    // anything but text changes nothing, and the answer is false.
    bool pickView(const std::optional<platform::Value>& view);

    // Whether the scene shown may play sound: the bundled scene always, another only once the
    // user turned its sound on (for a page of the command line, for this run only).
    bool soundOn() const;
    // Turns the shown scene's sound on or off; the bundled scene keeps its own.
    void toggleSound();

private:
    // Makes `next` the scene shown, its packs the ones the handler serves.
    void show(WallpaperScene next);
    // The scene of the command line, else the stored choice, else the bundle's own.
    WallpaperScene firstScene();
    // Keeps the camera view one that the scene shown offers.
    void fitViewToScene();
    void log(std::string_view message) const;

    platform::Platform& m_platform;
    const std::shared_ptr<content::NimbrelSchemeHandler> handler;
    // The content root of the bundle's own scene; the handler serves another scene's meanwhile.
    const std::optional<std::filesystem::path> bundledContent;
    std::string cameraView;
    std::vector<WallpaperScene> scenes;
    WallpaperScene scene;
    std::set<std::string> m_toldLeftOut;
    // The pages of the command line with sound on for this run (they are not remembered).
    std::set<std::string> m_soundThisRun;
};

} // namespace vesko::app
