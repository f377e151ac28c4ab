// The application object: it answers the platform's calls and routes each to the part that owns
// its subject, and it keeps the wallpaper's window and the page's view. The parts:
//
// - the governor (playback/governor.h): the rate, its inputs, and the page's recovery;
// - the scene choice (app/scene_choice.h): the scenes, the one shown, its camera view and sound;
// - the status menu (menu/status_menu.h): the status item, its entries and their commands;
// - the hand-over between copies (single_copy/copy_hand_over.h);
// - the update policy (updates/updater.h), and the log of the page's reports.
//
// Its own work: the window and the view that fills it (a new view for each scene), the peek,
// the welcome notices, and the desktop-icons window.
#pragma once

#include "app/page_reports.h"
#include "app/scene_choice.h"
#include "menu/status_menu.h"
#include "platform/platform.h"
#include "playback/governor.h"
#include "single_copy/copy_hand_over.h"
#include "updates/updater.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesko {

// The wallpaper colour, behind and around the page.
inline constexpr platform::Color kWallpaperColor { 11.0 / 255.0, 36.0 / 255.0, 44.0 / 255.0, 1.0 };

class WallpaperApp final : public platform::PlatformDelegate,
                           public platform::ApplicationDelegate,
                           public platform::WindowDelegate,
                           public platform::NavigationDelegate,
                           public std::enable_shared_from_this<WallpaperApp> {
public:
    // Timers and delayed steps hold the object weakly, so it must be owned by a shared_ptr.
    static std::shared_ptr<WallpaperApp> make(platform::Platform& platform);

    // The hand-over notification's name.
    static const std::string& quitNote() { return single_copy::CopyHandOver::quitNote(); }

    // The private scheme's handler, which serves the packs of the scene shown.
    const content::NimbrelSchemeHandler& schemeHandler() const { return *m_scenes.schemeHandler(); }
    // The camera view the page shows.
    const std::string& cameraView() const { return m_scenes.view(); }
    // What the process entry returns once the loop has ended: 1 when there was no screen.
    int exitStatus() const { return m_exitStatus; }

    // The governor's evaluation, as every event that can change the rate asks for it.
    void refreshRate() { m_governor->refreshRate(); }

    // Application delegate.
    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;

    // Window delegate.
    void windowDidChangeOcclusionState() override;

    // Navigation delegate: the page's loads, its process, what it says of itself.
    void didFinishNavigation() override;
    void didFailNavigation(const std::string& description) override;
    void didFailProvisionalNavigation(const std::string& description) override;
    void webContentProcessDidTerminate() override;
    void webContentProcessStoppedAnswering(double seconds) override;
    void pageDidReport(platform::PageReport kind, const std::string& text) override;

    // What the port reports goes to the log as it stands.
    void platformDidReport(const std::string& message) override;

    // The commands of the menu's entries.
    void peek();
    void reload();
    // Makes `view` the camera view, as a view's entry holds its name (only text names one).
    void pickView(const std::optional<platform::Value>& view);
    void pickScene(const std::string& name);
    void toggleAboveDesktopIcons();
    // Sound on or off for the scene shown (the bundled scene plays its own as it is made to).
    void toggleSound();
    void quit();

private:
    explicit WallpaperApp(platform::Platform& platform);

    // Appends a line to the log file.
    void log(std::string_view message);
    // The bundle's short version string, or "" when it has none; read afresh each time.
    std::string version() const;

    // Shows `next` in place of the scene shown now, in a new view made for its kind of content.
    void showScene(app::WallpaperScene next);
    // A new view for a scene of `next`'s kind, sized to the first screen.
    std::shared_ptr<platform::WebView> makeViewFor(const app::WallpaperScene& next);
    // Starts a load of the entry page for the current camera view.
    void loadEntryPage();
    // A page that failed to load gives way to the bundled scene.
    void pageFailed(const std::string& description);
    // An installed scene removed while shown gives way to the bundled one; whether it was.
    bool sceneIsGone();
    // The window follows the first screen's frame.
    void resizeDisplay();
    // What the menu shows of the application now.
    menu::MenuState menuState() const;
    // Registers for the workspace's and the application's events.
    void observeEvents();

    // The notice that the wallpaper is on, or on already (`again`).
    void tellItIsOn(bool again);
    // The notice that the wallpaper cannot lie below the windows on this desktop.
    void tellItCannotLieBelow();
    // Whether a tray shows the status item; logs once when none does.
    bool trayShowsTheIcon();
    // The notices' sentence on how to reach the controls: the tray's icon, or, where no tray
    // shows it, when it appears and how to quit meanwhile.
    std::string whereTheControlsAre();
    // A desktop window with the desktop's icons lies over the wallpaper.
    void meetDesktopIcons();

    // Declared first: the parts below are made from the platform.
    platform::Platform& m_platform;
    app::SceneChoice m_scenes;
    const std::string name;
    const std::shared_ptr<playback::Governor> m_governor;
    const std::shared_ptr<platform::UpdateController> updater;
    // What a check does: the update policy, the delegate of `updater`.
    const std::shared_ptr<updates::Updater> updatePolicy;
    menu::StatusMenu m_menu;
    const std::shared_ptr<single_copy::CopyHandOver> m_handOver;
    const std::shared_ptr<app::PageReportLog> m_pageReports;

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::WebView> viewer;
    bool atLogin = false;
    std::shared_ptr<platform::Timer> peekTimer;
    bool desktopIconsFound = false;
    bool aboveDesktopIcons = false;
    bool m_toldNoTray = false;
    int m_exitStatus = 0;
};

// The process entry: makes the application object, runs the event loop, and returns the exit
// status (0, or 1 when there was no screen to show the wallpaper on).
int runWallpaperApp(platform::Platform& platform);

} // namespace vesko
