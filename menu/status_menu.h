// The status item and its menu: the application's only control. The entries are composed when
// the menu is made and again whenever the scenes or the scene shown have changed; each time the
// menu opens, their titles and marks are refreshed from what the application reports, and the
// port is shown the whole list. A chosen entry runs its own command.
//
// "Open at Login" and "Automatic Updates" are the menu's own: they change a platform service
// and nothing of the application's. The fields carry the names the wallpaper's design gives
// them (`statusItem`, `pauseItem`, `loginItem`, `autoItem`, ...).
#pragma once

#include "menu/menu_model.h"
#include "platform/platform.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesko::menu {

// One choice of a section of the menu: a scene, or a camera view.
struct Choice {
    std::string name; // what the choice is known by
    std::string title; // its entry's title
};

// What the menu shows of the application, as the application has it when asked.
struct MenuState {
    // The scenes offered, the bundle's own first, and the name of the one shown.
    std::vector<Choice> scenes;
    std::string scene;
    // The shown scene's camera views, and the one the page shows.
    std::vector<Choice> views;
    std::string view;
    // Whether the scene shown is the user's, whose sound is theirs to turn on, and whether it is.
    bool ownSound = false;
    bool soundOn = false;
    bool paused = false;
    // Whether a desktop-icons window was found, and whether the wallpaper shows above it.
    bool desktopIconsFound = false;
    bool aboveDesktopIcons = false;
};

// The application's commands that the menu's entries run.
struct MenuCommands {
    std::function<void()> peek;
    std::function<void()> togglePause;
    std::function<void()> toggleAboveDesktopIcons;
    std::function<void()> reload;
    std::function<void(const std::string& scene)> pickScene;
    std::function<void(const std::string& view)> pickView;
    std::function<void()> toggleSound;
    std::function<void()> quit;
};

class StatusMenu final : public platform::MenuDelegate {
public:
    // `state` tells what the menu shows; `willOpen` lets the application bring what it knows up
    // to date (the scenes installed since) before the menu reads it.
    StatusMenu(platform::Platform& platform, std::string name, platform::UpdateController& updater,
        MenuCommands commands, std::function<MenuState()> state, std::function<void()> willOpen);

    // Makes the status item and its menu.
    void build();
    // Composes the entries anew: the scenes and their views may have changed.
    void compose() { compose(m_state()); }
    // Shows the entries as they are now.
    void show();
    // Offers "Show Above Desktop Icons", now that a desktop-icons window was found.
    void offerAboveDesktopIcons();
    // The status item, once built.
    const platform::StatusItem* item() const { return statusItem.get(); }

    // Menu delegate.
    void menuWillOpen() override;
    void menuEntryChosen(std::size_t index) override;

private:
    void compose(const MenuState& state);
    void toggleLogin();
    void toggleUpdates();

    platform::Platform& m_platform;
    const std::string m_name;
    platform::UpdateController& m_updater;
    const MenuCommands m_commands;
    const std::function<MenuState()> m_state;
    const std::function<void()> m_willOpen;

    std::shared_ptr<platform::StatusItem> statusItem;
    // The status item's menu, which the status item owns.
    std::weak_ptr<platform::Menu> statusMenu;
    MenuModel statusEntries;
    // The entries whose state changes; places in statusEntries.
    MenuModel::Entry pauseItem = 0;
    MenuModel::Entry loginItem = 0;
    MenuModel::Entry autoItem = 0;
    // Hidden until a desktop-icons window was found.
    MenuModel::Entry aboveIconsItem = 0;
    // Shown for a scene or page of the user's.
    MenuModel::Entry soundItem = 0;
    std::vector<MenuModel::Entry> viewItems;
    std::vector<MenuModel::Entry> sceneItems;
};

} // namespace vesko::menu
