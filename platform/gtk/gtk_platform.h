// The Linux port as one object: it makes every service when it is made (after gtk_init) and
// keeps them for its lifetime. Services that talk to D-Bus use the session and system buses;
// without either, those services stay silent and the rest works.
//
// Folders, after the XDG base directories: defaults in $XDG_CONFIG_HOME/<bundle id>/, the log
// in $XDG_STATE_HOME, WebKit's data and cache in $XDG_DATA_HOME/<bundle id>/WebKit and
// $XDG_CACHE_HOME/<bundle id>/WebKit, the autostart entry in $XDG_CONFIG_HOME/autostart/.
#pragma once

#include "platform/gtk/application.h"
#include "platform/gtk/copies/distributed_notifications.h"
#include "platform/gtk/copies/running_copies.h"
#include "platform/gtk/display_backend.h"
#include "platform/gtk/display_loss.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/glib/notification_center.h"
#include "platform/gtk/glib/run_loop.h"
#include "platform/gtk/session/logind.h"
#include "platform/gtk/session/power_sources.h"
#include "platform/gtk/session/process_info.h"
#include "platform/gtk/session/screen_saver.h"
#include "platform/gtk/storage/bundle.h"
#include "platform/gtk/storage/defaults.h"
#include "platform/gtk/storage/login_item.h"
#include "platform/gtk/updates/update_installer.h"
#include "platform/gtk/wayland/shell_cover.h"
#include "platform/gtk/window/screens.h"
#include "platform/linux/file_system.h"
#include "platform/platform.h"

#include <optional>

namespace vesko::platform::gtk {

// The name of the application's own folders: the bundle identifier, or, where there is none or
// it cannot name a folder ("../x", "a/b"), the executable's file name ("vesko" failing that).
std::string folderNameFor(
    const std::optional<std::string>& bundleIdentifier, const std::filesystem::path& executable);

class GtkPlatform final : public Platform {
public:
    // `executable`: this program's own file, inside the bundle. `launchedAsLoginItem`: the
    // command line carried the marker of the autostart entry.
    // `displayChoice`: what chooseDisplayBackend decided before GTK opened its display. `page`:
    // the web address the command line asked to show.
    GtkPlatform(std::filesystem::path executable, bool launchedAsLoginItem,
        DisplayChoice displayChoice = DisplayChoice::asGiven, std::optional<std::string> page = std::nullopt);
    ~GtkPlatform() override;
    GtkPlatform(const GtkPlatform&) = delete;
    GtkPlatform& operator=(const GtkPlatform&) = delete;

    const GtkBundle& gtkBundle() const { return m_bundle; }

    Application& application() override { return m_application; }
    const Bundle& bundle() const override { return m_bundle; }
    Defaults& defaults() override { return m_defaults; }
    const ProcessInfo& processInfo() const override { return m_processInfo; }
    const PowerSources& powerSources() const override { return m_powerSources; }
    const Screens& screens() const override { return m_screens; }
    RunLoop& runLoop() override { return m_runLoop; }
    NotificationCenter& sleepAndSessionEvents() override { return m_workspaceCenter; }
    NotificationCenter& screenAndPowerEvents() override { return m_defaultCenter; }
    DistributedNotificationCenter& distributedNotificationCenter() override { return m_distributedCenter; }
    const RunningCopies& runningCopies() const override { return m_workspace; }
    LoginItemService& loginItemService() override { return m_loginItem; }
    FileSystem& fileSystem() override { return m_fileSystem; }
    UpdateInstaller& updateInstaller() override { return m_updateInstaller; }

    std::filesystem::path homeDirectory() const override;
    // $XDG_STATE_HOME, made (0700) at start where it is missing, as the base directory rules ask.
    std::filesystem::path logsDirectory() const override;
    // An Info.plist that is there but unusable, a bundle identifier that cannot name a folder,
    // a defaults file set aside.
    std::vector<std::string> startupNotes() const override;
    // $XDG_DATA_HOME/Vesko/scenes, where nimbrel-pack installs them.
    std::optional<std::filesystem::path> installedScenesFolder() const override;
    LocalTime now() const override;
    void setDelegate(PlatformDelegate* delegate) override;

    std::shared_ptr<UpdateController> makeUpdateController() override;
    std::shared_ptr<Window> makeWindow(const WindowDescription& description) override;
    std::shared_ptr<WebView> makeWebView(Rect frame, WebViewConfiguration configuration) override;
    std::shared_ptr<StatusItem> makeStatusItem() override;
    std::shared_ptr<Menu> makeMenu() override;

private:
    std::string displayName() const;
    // Hands a message for the log to the delegate, or keeps it until there is one.
    void report(const std::string& message);

    // First: the services below report through them.
    PlatformDelegate* m_delegate = nullptr;
    std::vector<std::string> m_heldReports;
    std::filesystem::path m_executable;
    GtkBundle m_bundle;
    // Names the app's own folders (folderNameFor).
    std::string m_folderName;
    GObjectPtr<GDBusConnection> m_sessionBus;
    GObjectPtr<GDBusConnection> m_systemBus;
    GtkWallpaperApplication m_application;
    GtkDefaults m_defaults;
    GtkRunLoop m_runLoop;
    GtkNotificationCenter m_workspaceCenter;
    GtkNotificationCenter m_defaultCenter;
    GtkProcessInfo m_processInfo;
    GtkPowerSources m_powerSources;
    GtkScreens m_screens;
    LogindMonitor m_logind;
    ScreenSaverMonitor m_screenSaver;
    GtkDistributedNotificationCenter m_distributedCenter;
    std::optional<CopyRegistration> m_copy;
    GtkRunningCopies m_workspace;
    GtkLoginItemService m_loginItem;
    os::PosixFileSystem m_fileSystem;
    GtkUpdateInstaller m_updateInstaller;
    std::optional<bool> m_hardwareAcceleration;
    std::string m_glRenderer;
    bool m_toldWebGL = false;
    DisplayChoice m_displayChoice;
    // Declared last, so that it is disarmed first.
    std::optional<DisplayLossWatch> m_displayLoss;
    // Made with the first window where GNOME Shell is the compositor.
    std::unique_ptr<ShellCoverWatch> m_shellCover;
};

} // namespace vesko::platform::gtk
