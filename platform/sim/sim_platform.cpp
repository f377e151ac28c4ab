/*
 * Plays the operating system for one process: it hands the core simulated services, then drives
 * the core with scripted events. The services are given one shared trace, and most of them one
 * shared world. A typical event method stops if the process has ended, records the event, calls
 * the core's delegate and then runs the tasks queued meanwhile; page events share
 * toNavigationDelegate() for this. m_ended is the state every event method checks. end() sets it,
 * whether called back by the application or through forceEnd(), and nothing here clears it.
 */
#include "platform/sim/sim_platform.h"

#include <cmath>

namespace vesko::platform::sim {

// Members are built in the order the class declares them. m_trace and m_world, absent from this
// list, therefore exist before the services that take references to them, and m_workspace exists
// before the distributed centre whose callback uses it. Keep that order when adding a service. A
// null session is replaced by a new, private one.
SimPlatform::SimPlatform(std::shared_ptr<Session> session)
    : m_session(session ? std::move(session) : std::make_shared<Session>())
    , m_serial(m_session->join(*this))
    , m_bundleFolder("vesko-sim-bundle")
    , m_runLoop(m_trace)
    , m_application(m_trace, m_world, m_runLoop, [this] { end(); })
    , m_bundle(m_trace, m_world, m_bundleFolder.path() / "Contents" / "Resources")
    , m_defaults(m_trace, m_world)
    , m_processInfo(m_trace, m_world, m_runLoop)
    , m_powerSources(m_trace, m_world)
    , m_screens(m_trace, m_world)
    , m_workspaceCenter(m_trace, "workspaceCenter")
    , m_defaultCenter(m_trace, "defaultCenter")
    , m_workspace(m_trace, m_world, *m_session)
    , m_distributedCenter(m_trace, *m_session, m_serial,
          [this](const std::string& object) { m_workspace.handOverPosted(object); })
    , m_loginItemService(m_trace, m_world)
    , m_fileSystem(m_trace, m_session->homeDirectory(), m_session->logsDirectory())
    , m_updateInstaller(m_trace, m_world, m_runLoop)
{
}

SimPlatform::~SimPlatform()
{
    // A shared session can outlive this object, so the membership is given up here, while the
    // members that the SessionMember overrides read still exist.
    m_session->leave(m_serial);
    m_runLoop.discard();
}

bool SimPlatform::ready() const
{
    return m_session->ready() && m_bundleFolder.made();
}

std::filesystem::path SimPlatform::homeDirectory() const
{
    m_trace.call("platform.homeDirectory");
    return m_session->homeDirectory();
}

std::optional<std::filesystem::path> SimPlatform::installedScenesFolder() const
{
    // Only composes the path: it neither creates the folder nor checks that it exists, and the
    // optional always holds a value.
    m_trace.call("platform.installedScenesFolder");
    return m_session->homeDirectory() / "Library" / "Application Support" / "Vesko" / "scenes";
}

std::filesystem::path SimPlatform::logsDirectory() const
{
    m_trace.call("platform.logsDirectory");
    return m_session->logsDirectory();
}

LocalTime SimPlatform::now() const
{
    LocalTime time;
    // The virtual clock is rounded down to whole seconds: a start of 1000 with 2.75 seconds
    // elapsed gives 1002. The UTC offset is passed on separately and is not added to the count.
    time.secondsSinceEpoch
        = m_world.startSecondsSinceEpoch + static_cast<std::int64_t>(std::floor(m_runLoop.elapsed()));
    time.utcOffsetSeconds = m_world.utcOffsetSeconds;
    m_trace.call("platform.now", "->", time.secondsSinceEpoch);
    return time;
}

std::shared_ptr<UpdateController> SimPlatform::makeUpdateController()
{
    m_trace.call("platform.makeUpdateController");
    return std::make_shared<SimUpdateController>(m_trace, m_world);
}

std::shared_ptr<Window> SimPlatform::makeWindow(const WindowDescription& description)
{
    auto window = std::make_shared<SimWindow>(m_trace, m_world, description);
    // The platform shares ownership, so a window stays listed, and keeps receiving occlusion
    // events, even after the core drops its own pointer.
    m_windows.push_back(window);
    return window;
}

std::shared_ptr<WebView> SimPlatform::makeWebView(Rect frame, WebViewConfiguration configuration)
{
    auto view = std::make_shared<SimWebView>(m_trace, frame, std::move(configuration));
    // The last view in this list is the one that page events and scheme requests go to, so making
    // another view redirects them.
    m_webViews.push_back(view);
    return view;
}

std::shared_ptr<StatusItem> SimPlatform::makeStatusItem()
{
    m_trace.call("platform.makeStatusItem");
    auto item = std::make_shared<SimStatusItem>(m_trace, m_world);
    m_statusItems.push_back(item);
    return item;
}

std::shared_ptr<Menu> SimPlatform::makeMenu()
{
    m_trace.call("platform.makeMenu");
    // Menus are not listed here. statusMenu() can find one only after it has been set on a status
    // item.
    return std::make_shared<SimMenu>(m_trace);
}

void SimPlatform::addRunningCopy(std::int32_t pid, std::optional<std::string> bundlePath)
{
    m_workspace.addCopy(pid, std::move(bundlePath));
}

bool SimPlatform::setCopyQuitsOnHandOver(std::int32_t pid)
{
    ScriptedCopy* copy = m_workspace.copy(pid);
    if (!copy)
        return false;
    copy->quitsOnHandOver = true;
    return true;
}

SimMenu* SimPlatform::statusMenu() const
{
    // Searches from the newest item back. The cast gives null for an item without a menu, so such
    // items are passed over: with three items of which the first two have menus, the second one's
    // menu is returned.
    for (auto item = m_statusItems.rbegin(); item != m_statusItems.rend(); ++item) {
        if (auto* menu = dynamic_cast<SimMenu*>((*item)->menu.get()))
            return menu;
    }
    return nullptr;
}

void SimPlatform::end()
{
    m_ended = true;
    m_runLoop.stop();
}

void SimPlatform::forceEnd()
{
    // Keeps "killed" out of the trace when the process has already ended, and stops a second kill
    // from recording it again.
    if (m_ended)
        return;
    m_trace.event("killed");
    end();
}

void SimPlatform::runPendingTasks()
{
    // Checked here as well as in the callers, because a delegate may have ended the process since
    // their own check.
    if (!m_ended)
        m_runLoop.runTasks();
}

bool SimPlatform::launch()
{
    if (m_ended)
        return false;
    // The result is taken before the queued tasks run, so a task that ends the process does not
    // change the answer.
    const bool launched = m_application.launch();
    runPendingTasks();
    return launched;
}

void SimPlatform::advance(double seconds)
{
    if (!m_ended)
        m_runLoop.advance(seconds);
}

bool SimPlatform::reopen()
{
    ApplicationDelegate* delegate = m_application.delegate();
    if (m_ended || !delegate)
        return false;
    // One window ordered front is enough; with no windows at all the delegate is told false.
    bool visibleWindows = false;
    for (const auto& window : m_windows)
        visibleWindows = visibleWindows || window->orderedFront;
    m_trace.event("reopen with visible windows", visibleWindows);
    const bool handled = delegate->applicationShouldHandleReopen(visibleWindows);
    runPendingTasks();
    return handled;
}

void SimPlatform::post(Notification notification)
{
    if (m_ended)
        return;
    if (isWorkspaceNotification(notification))
        m_workspaceCenter.deliver(notification);
    else
        m_defaultCenter.deliver(notification);
    runPendingTasks();
}

void SimPlatform::changeOcclusionState()
{
    if (m_ended)
        return;
    // Copied: a delegate may make another window.
    std::vector<std::shared_ptr<SimWindow>> windows = m_windows;
    // Windows made during this loop are not in the copy, so they first hear of a change at the
    // next call. A window without a delegate leaves no event in the trace.
    for (const auto& window : windows) {
        if (window->delegate) {
            m_trace.event("occlusion state changed");
            window->delegate->windowDidChangeOcclusionState();
        }
    }
    runPendingTasks();
}

template <typename Deliver> void SimPlatform::toNavigationDelegate(const char* what, Deliver deliver)
{
    if (m_ended || m_webViews.empty())
        return;
    // Holding a shared pointer of its own fixes the target for this delivery, even if the delegate
    // makes another web view and m_webViews grows. Without a navigation delegate nothing is
    // recorded, but queued tasks still run.
    std::shared_ptr<SimWebView> view = m_webViews.back();
    if (view->navigationDelegate) {
        m_trace.event(what);
        deliver(*view->navigationDelegate);
    }
    runPendingTasks();
}

void SimPlatform::finishNavigation()
{
    toNavigationDelegate(
        "navigation finished", [](NavigationDelegate& delegate) { delegate.didFinishNavigation(); });
}

void SimPlatform::failNavigation(const std::string& description)
{
    // Capturing the description by reference is enough, since the lambda is called before
    // toNavigationDelegate() returns and is not kept.
    toNavigationDelegate("navigation failed",
        [&description](NavigationDelegate& delegate) { delegate.didFailNavigation(description); });
}

void SimPlatform::reportFromPage(PageReport kind, const std::string& text)
{
    toNavigationDelegate("the page reported",
        [kind, &text](NavigationDelegate& delegate) { delegate.pageDidReport(kind, text); });
}

void SimPlatform::failProvisionalNavigation(const std::string& description)
{
    toNavigationDelegate("provisional navigation failed",
        [&description](NavigationDelegate& delegate) { delegate.didFailProvisionalNavigation(description); });
}

void SimPlatform::terminateWebContent()
{
    toNavigationDelegate("web content process ended",
        [](NavigationDelegate& delegate) { delegate.webContentProcessDidTerminate(); });
}

std::optional<std::vector<std::string>> SimPlatform::openMenu()
{
    if (m_ended)
        return std::nullopt;
    SimMenu* menu = statusMenu();
    if (!menu)
        return std::nullopt;
    // The delegate is told before the entries are read, so that it can refresh them with show()
    // first. Changes made by tasks still queued come too late for the returned lines. An empty
    // menu gives an empty list, not nullopt.
    if (menu->delegate) {
        m_trace.event("menu will open");
        menu->delegate->menuWillOpen();
    }
    std::vector<std::string> lines = menu->describe();
    for (const std::string& line : lines)
        m_trace.record("menu", line);
    runPendingTasks();
    return lines;
}

MenuChoice SimPlatform::chooseMenuEntry(const std::string& title)
{
    SimMenu* menu = m_ended ? nullptr : statusMenu();
    if (!menu)
        return MenuChoice::noMenu;
    std::optional<std::size_t> index = menu->entryTitled(title);
    if (!index)
        return MenuChoice::noEntry;
    // This refers into the menu's own list, which show() replaces. Do not use it after
    // menuEntryChosen(), where the delegate may show new entries.
    const MenuEntry& item = menu->entries[*index];
    if (!menu->canChoose(item))
        return MenuChoice::disabled;
    if (item.command.empty() || !menu->delegate)
        return MenuChoice::nothingToSend;
    m_trace.event("menu entry chosen: " + title + " sends " + item.command);
    // The index counts hidden entries and separators too, so it matches the list the delegate
    // passed to show(), not the numbers describe() prints.
    menu->delegate->menuEntryChosen(*index);
    runPendingTasks();
    return MenuChoice::sent;
}

void SimPlatform::receiveDistributed(
    const std::string& name, const std::string& object, const UserInfo& userInfo)
{
    if (m_ended)
        return;
    m_session->post(0, name, object, userInfo);
    runPendingTasks();
}

std::shared_ptr<SimSchemeTask> SimPlatform::sendSchemeRequest(std::optional<std::string> url)
{
    if (m_ended || m_webViews.empty())
        return nullptr;
    std::shared_ptr<SimWebView> view = m_webViews.back();
    // Tasks run before the return, so the caller may receive a task that queued work has already
    // moved on. They run even when the view gives back no task.
    std::shared_ptr<SimSchemeTask> task = view->sendSchemeRequest(std::move(url));
    runPendingTasks();
    return task;
}

} // namespace vesko::platform::sim
