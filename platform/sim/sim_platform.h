// The simulated platform: a complete port with no I/O beyond files. Every value it reports is a
// field of its World, time is virtual and moves only in advance(), and every call into it is
// recorded in its Trace. Events reach the core only through the methods under "Events", each of
// which afterwards runs the main-thread tasks the core queued, as the real loop would.
//
// Everything happens on the calling thread; the platform is not meant to be shared between
// threads.
#pragma once

#include "platform/platform.h"
#include "platform/sim/application.h"
#include "platform/sim/bundle.h"
#include "platform/sim/file_system.h"
#include "platform/sim/notifications.h"
#include "platform/sim/run_loop.h"
#include "platform/sim/running_copies.h"
#include "platform/sim/services.h"
#include "platform/sim/session.h"
#include "platform/sim/status_menu.h"
#include "platform/sim/trace.h"
#include "platform/sim/update_installer.h"
#include "platform/sim/window.h"
#include "platform/sim/world.h"
#include "util/temp_folder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesko::platform::sim {

// How choosing a menu entry went.
enum class MenuChoice {
    sent, // the entry sent its action to its target
    noMenu, // no status item has a menu
    noEntry, // no entry has that title
    disabled, // the entry cannot be chosen
    nothingToSend, // the entry has no action or no target
};

class SimPlatform final : public Platform, private SessionMember {
public:
    // A process on a session of its own, or on `session`, shared with other processes.
    explicit SimPlatform(std::shared_ptr<Session> session = nullptr);
    ~SimPlatform() override;
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    // False when a temporary folder could not be made; nothing about files then works.
    bool ready() const;

    // --- Platform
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
    LoginItemService& loginItemService() override { return m_loginItemService; }
    FileSystem& fileSystem() override { return m_fileSystem; }
    UpdateInstaller& updateInstaller() override { return m_updateInstaller; }
    std::filesystem::path homeDirectory() const override;
    // Inside the simulated home: Library/Application Support/Vesko/scenes.
    std::optional<std::filesystem::path> installedScenesFolder() const override;
    std::filesystem::path logsDirectory() const override;
    // The world's starting moment plus the whole seconds of virtual time passed.
    LocalTime now() const override;
    std::shared_ptr<UpdateController> makeUpdateController() override;
    std::shared_ptr<Window> makeWindow(const WindowDescription& description) override;
    std::shared_ptr<WebView> makeWebView(Rect frame, WebViewConfiguration configuration) override;
    std::shared_ptr<StatusItem> makeStatusItem() override;
    std::shared_ptr<Menu> makeMenu() override;

    // --- The record
    Trace& trace() { return m_trace; }
    const std::vector<TraceRecord>& records() const { return m_trace.records(); }

    // --- The world
    World& world() { return m_world; }
    Session& session() { return *m_session; }
    SimBundle& simBundle() { return m_bundle; }
    SimApplication& simApplication() { return m_application; }
    SimUpdateInstaller& simUpdateInstaller() { return m_updateInstaller; }
    // Makes or removes the user's Logs folder (of the whole session).
    bool setLogsFolderPresent(bool present) { return m_session->setLogsFolderPresent(present); }
    // Another running copy with the world's bundle identifier, after those already added.
    void addRunningCopy(std::int32_t pid, std::optional<std::string> bundlePath);
    // That copy ends as soon as this process posts its hand-over; false when there is no such copy.
    bool setCopyQuitsOnHandOver(std::int32_t pid);
    ScriptedCopy* runningCopy(std::int32_t pid) const { return m_workspace.copy(pid); }

    // --- What the core made, in the order it made them
    const std::vector<std::shared_ptr<SimWindow>>& windows() const { return m_windows; }
    const std::vector<std::shared_ptr<SimWebView>>& webViews() const { return m_webViews; }
    const std::vector<std::shared_ptr<SimStatusItem>>& statusItems() const { return m_statusItems; }
    // The menu of the latest status item that has one; nullptr when none has.
    SimMenu* statusMenu() const;

    // --- Events. Window events go to every window, page events and requests to the latest web
    // view. None does anything once the process has ended.

    // Will-finish-launching, then did-finish-launching; false when there is no application
    // delegate or the application has launched before.
    bool launch();
    void advance(double seconds);
    // The user opens the running application again; answers the delegate's answer (false
    // without a delegate).
    bool reopen();
    // Delivered on the centre that carries that notification.
    void post(Notification notification);
    void changeOcclusionState();
    void finishNavigation();
    void failNavigation(const std::string& description);
    void failProvisionalNavigation(const std::string& description);
    void reportFromPage(PageReport kind, const std::string& text);
    void terminateWebContent();
    // Tells the menu's delegate that the menu opens, then records the menu's entries as "menu"
    // lines; none when no status item has a menu.
    std::optional<std::vector<std::string>> openMenu();
    MenuChoice chooseMenuEntry(const std::string& title);
    // A distributed notification posted by a process outside the session's simulated ones.
    void receiveDistributed(const std::string& name, const std::string& object, const UserInfo& userInfo);
    // The latest web view sends a scheme request; none when there is no web view or it has no
    // scheme handler.
    std::shared_ptr<SimSchemeTask> sendSchemeRequest(std::optional<std::string> url);
    // Runs the main-thread tasks that are queued.
    void runPendingTasks() override;

    // The process has ended: terminated, or killed by another process.
    bool ended() const { return m_ended; }
    double elapsed() const { return m_runLoop.elapsed(); }

private:
    // SessionMember
    std::int32_t processIdentifier() const override { return m_world.pid; }
    std::optional<std::string> memberBundleIdentifier() const override { return m_world.bundleIdentifier; }
    std::string memberBundlePath() const override { return m_world.bundlePath; }
    bool hasEnded() const override { return m_ended; }
    void forceEnd() override;

    void end();
    template <typename Deliver> void toNavigationDelegate(const char* what, Deliver deliver);

    std::shared_ptr<Session> m_session;
    std::uint64_t m_serial;
    mutable Trace m_trace; // reads are recorded too
    World m_world;
    TempFolder m_bundleFolder;
    bool m_ended = false;

    VirtualRunLoop m_runLoop;
    SimApplication m_application;
    SimBundle m_bundle;
    SimDefaults m_defaults;
    SimProcessInfo m_processInfo;
    SimPowerSources m_powerSources;
    SimScreens m_screens;
    SimNotificationCenter m_workspaceCenter;
    SimNotificationCenter m_defaultCenter;
    SimRunningCopies m_workspace;
    SimDistributedNotificationCenter m_distributedCenter;
    SimLoginItemService m_loginItemService;
    SimFileSystem m_fileSystem;
    SimUpdateInstaller m_updateInstaller;

    std::vector<std::shared_ptr<SimWindow>> m_windows;
    std::vector<std::shared_ptr<SimWebView>> m_webViews;
    std::vector<std::shared_ptr<SimStatusItem>> m_statusItems;
};

} // namespace vesko::platform::sim
