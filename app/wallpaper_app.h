// The application object: the one instance that answers every platform callback and holds all
// shared state. Its operations are defined in the folders of their subsystems (the governor in
// playback/governor.cpp, the status menu and its commands in menu/, and so on).
#pragma once

#include "app/page_reports.h"
#include "app/scenes.h"
#include "content/nimbrel_scheme_handler.h"
#include "menu/menu_model.h"
#include "platform/platform.h"
#include "playback/recovery_policy.h"
#include "updates/updater.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesko {

// The wallpaper colour, behind and around the page.
inline constexpr platform::Color kWallpaperColor { 11.0 / 255.0, 36.0 / 255.0, 44.0 / 255.0, 1.0 };

class WallpaperApp final : public platform::PlatformDelegate,
                           public platform::ApplicationDelegate,
                           public platform::WindowDelegate,
                           public platform::NavigationDelegate,
                           public platform::MenuDelegate,
                           public std::enable_shared_from_this<WallpaperApp> {
    // Declared first: the fields below are initialised from the platform.
    platform::Platform& m_platform;

public:
    // Timers and delayed steps hold the object weakly, so it must be owned by a shared_ptr.
    static std::shared_ptr<WallpaperApp> make(platform::Platform& platform);

    // The hand-over notification's name.
    static const std::string& quitNote();

    // The bundle's short version string, or "" when it has none; read afresh each time.
    std::string version() const;

    // Application delegate.
    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;

    // Single running copy.
    void quitOtherCopies();
    void newerCopyStarted(const platform::UserInfo& userInfo);

    // The frame-rate governor: the only place that decides and sends the page's rate.
    void refreshRate();

    // Display, sleep and session events.
    void sleepDisplay();
    void wakeDisplay();
    void resignSession();
    void activateSession();
    void resizeDisplay();
    void windowDidChangeOcclusionState() override;

    // Page failure recovery.
    void reload();
    void didFinishNavigation() override;
    void didFailNavigation(const std::string& description) override;
    void didFailProvisionalNavigation(const std::string& description) override;
    void webContentProcessDidTerminate() override;
    void webContentProcessStoppedAnswering(double seconds) override;
    void pageDidReport(platform::PageReport kind, const std::string& text) override;

    // Peek, the welcome notice and the menu commands.
    void peek();
    void tellItIsOn(bool again);
    // The notice that the wallpaper cannot lie below the windows on this desktop.
    void tellItCannotLieBelow();
    void menuWillOpen() override;
    void menuEntryChosen(std::size_t index) override;
    void togglePause();
    void toggleLogin();
    void toggleUpdates();
    void pickView(const platform::MenuEntry& item);
    void pickScene(const platform::MenuEntry& item);
    void quit();
    // A desktop window with the desktop's icons lies over the wallpaper.
    void meetDesktopIcons();
    void toggleAboveDesktopIcons();
    // Sound on or off for the scene shown (the bundled scene plays its own as it is made to).
    void toggleSound();
    // Runs the action of the entry the user chose.
    void performMenuAction(const platform::MenuEntry& sender);

    // Appends a line to the log file.
    void log(std::string_view message);
    // What the port reports goes to the log as it stands.
    void platformDidReport(const std::string& message) override;

    // The fields, in the order they are initialised.
    const std::shared_ptr<content::NimbrelSchemeHandler> handler;
    // The content root of the bundle's own scene; the handler serves another scene's meanwhile.
    const std::optional<std::filesystem::path> bundledContent;
    const std::string name;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::WebView> viewer;
    std::shared_ptr<platform::StatusItem> statusItem;
    // The status menu's entries; the ones below are places in it.
    menu::MenuModel statusEntries;
    menu::MenuModel::Entry pauseItem = 0;
    menu::MenuModel::Entry loginItem = 0;
    std::vector<menu::MenuModel::Entry> viewItems;
    std::vector<menu::MenuModel::Entry> sceneItems;
    std::string cameraView;
    // The scenes the menu offers, the bundle's own first, and the one shown.
    std::vector<app::WallpaperScene> scenes;
    app::WallpaperScene scene;
    bool userPaused;
    bool screenSleeping = false;
    bool sessionActive = true;
    std::optional<int> appliedRate;
    std::shared_ptr<platform::Timer> powerTimer;
    RecoveryPolicy recovery;
    const std::shared_ptr<platform::UpdateController> updater;
    // What a check does: the update policy, the delegate of `updater`.
    const std::shared_ptr<updates::Updater> updatePolicy;
    menu::MenuModel::Entry autoItem = 0;
    bool atLogin = false;
    std::shared_ptr<platform::Timer> peekTimer;
    // The status item's menu, which the status item owns.
    std::weak_ptr<platform::Menu> statusMenu;
    // Hidden until the window reports a desktop-icons window.
    menu::MenuModel::Entry aboveIconsItem = 0;
    bool desktopIconsFound = false;
    bool aboveDesktopIcons = false;
    // Shown for a scene or page of the user's.
    menu::MenuModel::Entry soundItem = 0;
    // What the process entry returns once the loop has ended: 1 when there was no screen.
    int exitStatus = 0;

private:
    explicit WallpaperApp(platform::Platform& platform);

    // Builds the status item and its menu.
    void buildStatusMenu();
    // Fills the menu's entries anew: the scenes and their views may have changed.
    void composeStatusMenu();
    // Reads the installed scenes afresh; a line for the log about each one left out, once.
    void findScenes();
    // Reads the scenes and adopts the first one to show.
    void chooseFirstScene();
    // The scene of the command line, else the stored choice, else the bundle's own.
    app::WallpaperScene firstScene();
    // Makes `next` the scene shown, its packs the ones the handler serves.
    void adoptScene(app::WallpaperScene next);
    // Shows `next` in place of the scene shown now, in a new view made for its kind of content.
    void showScene(app::WallpaperScene next);
    // A new view for a scene of `next`'s kind, sized to the first screen.
    std::shared_ptr<platform::WebView> makeViewFor(const app::WallpaperScene& next);
    // A page that failed to load gives way to the bundled scene.
    void pageFailed(const std::string& description);
    // An installed scene removed while shown gives way to the bundled one; whether it was.
    bool sceneIsGone();
    // Keeps the camera view one that the scene shown offers.
    void fitViewToScene();
    // Shows the menu's entries as they are now.
    void showStatusMenu();
    // Sets up the periodic re-evaluation timer.
    void observeDisplay();
    // Whether the wallpaper can be seen: screens awake, session active, window visible.
    bool onScreen() const;
    // Starts a load of the entry page for the current camera view.
    void loadEntryPage();
    // Whether a tray shows the status item; logs once when none does.
    bool trayShowsTheIcon();
    // The notices' sentence on how to reach the controls: the tray's icon, or, where no tray
    // shows it, when it appears and how to quit meanwhile.
    std::string whereTheControlsAre();
    // Whether the scene shown may play sound: the bundled scene always, another only once the
    // user turned its sound on.
    bool soundOn() const;
    // Silences the page, or lets it sound: never while paused or at rate 0, else as soundOn says.
    void applySound();
    bool m_toldNoTray = false;
    std::set<std::string> m_toldLeftOut;
    // The pages of the command line with sound on for this run (they are not remembered).
    std::set<std::string> m_soundThisRun;
    app::PageReportBudget m_pageReports;
    // The kinds of request the page shown was refused, each told once; emptied at each load.
    std::set<std::string> m_refusedThisPage;
    std::shared_ptr<platform::Timer> m_pageReportTimer;
    // What the view was last told: whether it is silent, and whether it is held still.
    bool m_pageMuted = false;
    bool m_pageHeld = false;
    // Whether the governor's last target was 0.
    bool m_rateStopped = false;
};

// The process entry: makes the application object, runs the event loop, and returns the exit
// status (0, or 1 when there was no screen to show the wallpaper on).
int runWallpaperApp(platform::Platform& platform);

} // namespace vesko
