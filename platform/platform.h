// The platform layer: everything the core asks of the system it runs on. Each port (the
// simulated one, the GTK one) implements these interfaces; the core never includes a port's
// headers, and a port never reads or changes the core's state: it carries out calls and reports
// events through the delegate interfaces at the end of this file.
//
// The calls are named for what the core needs (a window's layer, an alert's answer as the index
// of its button); what the platform underneath calls them, and its numbers for them, stay in the
// port. Unless a method says otherwise:
// Threads: every call, in both directions, happens on the main thread, except the work handed to
// RunLoop::runInBackground.
// Ownership: objects handed out as std::shared_ptr are shared between the core and the port;
// everything passed by reference is only borrowed for the call.
// Failure: a call that can fail says what it answers then; one that says nothing cannot fail as
// far as the core can tell (the port reports what it found wrong through PlatformDelegate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vesko::platform {

// ---------------------------------------------------------------------------------------------
// Values

// A rectangle in global screen coordinates (or in a window's content coordinates).
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

// An sRGB colour with components in 0..1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const Color&) const = default;
};

// A value stored in the user defaults, or carried in a notification's user information.
using Value = std::variant<bool, std::int64_t, double, std::string>;

// One dictionary of a list in the bundle's information dictionary: its text, boolean and number
// entries (nested lists and dictionaries are not carried).
using InfoRecord = std::map<std::string, Value>;

// The thermal state of the machine, as the process information reports it.
enum class ThermalState : int {
    nominal = 0,
    fair = 1,
    serious = 2,
    critical = 3,
};

// Where the wallpaper window lies among the other windows.
enum class WindowLayer {
    // Below every window and below the desktop's icons: the wallpaper's own place.
    belowDesktop,
    // Above the user's windows (under the panels where the desktop has them): a peek.
    aboveWindows,
};

// A load request for the web view.
// It is loaded under the protocol's own cache policy.
struct UrlRequest {
    std::string url;
    double timeoutSeconds = 60.0; // the load fails when nothing has arrived by then
};

// ---------------------------------------------------------------------------------------------
// The private URL scheme

// Why a request of the private scheme failed; the port gives the web view its own error for it.
enum class UrlError {
    badURL,
    cannotParseResponse,
};

// An HTTP response for a request of the private scheme.
struct HttpResponse {
    std::string url; // the request's URL, whole
    int statusCode = 200;
    std::string httpVersion = "HTTP/1.1";
    std::vector<std::pair<std::string, std::string>> headerFields; // in the order given
};

// One request of the private scheme, handed by the web view to the scheme handler. The
// handler ends it with either didReceiveResponse, didReceiveData and didFinish, in that order,
// or with didFailWithError alone. The web view owns the task; it stays valid until it ends.
class SchemeTask {
public:
    virtual ~SchemeTask() = default;

    // The URL of the task's request as the web view sent it; none when the request has none.
    virtual std::optional<std::string> requestUrl() const = 0;
    // The value of the request's header field `name` (matched without regard to letter case);
    // none when the request has no such field.
    virtual std::optional<std::string> requestHeader(std::string_view name) const
    {
        (void)name;
        return std::nullopt;
    }

    virtual void didReceiveResponse(const HttpResponse& response) = 0;
    // The whole body in one call; the port takes the bytes over without copying them.
    virtual void didReceiveData(std::vector<std::uint8_t>&& body) = 0;
    virtual void didFinish() = 0;
    virtual void didFailWithError(UrlError error) = 0;
};

// Serves the requests of one URL scheme. The web view calls it on the main thread; the core's
// handler finishes every task before startURLSchemeTask returns.
class SchemeHandler {
public:
    virtual ~SchemeHandler() = default;
    virtual void startURLSchemeTask(SchemeTask& task) = 0;
    // The view abandons a task that was started and not yet finished.
    virtual void stopURLSchemeTask(SchemeTask& task) = 0;
};

// ---------------------------------------------------------------------------------------------
// Delegates: how a port reports events to the core

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Once, when the event loop starts, before any other event.
    virtual void applicationWillFinishLaunching() = 0;
    // Once, right after applicationWillFinishLaunching.
    virtual void applicationDidFinishLaunching() = 0;
    // The user opened the running application again. The answer tells the platform whether the
    // application handled it.
    virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) = 0;
};

// What a port has to say of its own accord: something it found wrong, chose or did (a window it
// could not place, a process it spared), for the core to write to the log.
class PlatformDelegate {
public:
    virtual ~PlatformDelegate() = default;
    // `message` is one whole message, without a time stamp.
    virtual void platformDidReport(const std::string& message) = 0;
};

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // Whether the window can be seen may have changed (Window::occlusionStateVisible says).
    virtual void windowDidChangeOcclusionState() = 0;
};

// What a page has to say of itself, for the log, and what it asked for and was refused.
enum class PageReport {
    consoleError,
    uncaughtException,
    notFound,
    // A download, cancelled before a byte of it was written; the text is "NAME from HOST".
    downloadRefused,
    // Something that would have opened a window or asked the user (an alert, printing, a new
    // window, a permission); the text names it, as "an alert" or "printing".
    windowRefused,
};

class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;
    // The load the view was last asked for has finished.
    virtual void didFinishNavigation() = 0;
    // A committed load failed; `description` is the error's localized description.
    virtual void didFailNavigation(const std::string& description) = 0;
    // A load failed before anything was shown.
    virtual void didFailProvisionalNavigation(const std::string& description) = 0;
    // The page's web content process has ended; the view is blank.
    virtual void webContentProcessDidTerminate() = 0;
    // The page's web content process has not answered for `seconds` (a script that never returns,
    // say); the port ends that process next, and webContentProcessDidTerminate follows.
    virtual void webContentProcessStoppedAnswering(double seconds) = 0;
    // The page wrote an error on its console, threw an exception that nothing caught, asked for
    // a file that was not found (`text` is then its URL), or was refused something (see
    // PageReport). The text comes from the page, of any length and content, and reports may
    // come at any rate.
    virtual void pageDidReport(PageReport kind, const std::string& text) = 0;
};

class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    // The menu is about to be shown; the delegate may still show it new entry states.
    virtual void menuWillOpen() = 0;
    // The user chose the entry at `index` of those last shown; after the menu has closed, never
    // during menuWillOpen.
    virtual void menuEntryChosen(std::size_t index) = 0;
};

// ---------------------------------------------------------------------------------------------
// Windows and the web view

class WebView;

// What the wallpaper window is made with. The rest is fixed for every wallpaper window: no
// border and no shadow, opaque, never focused, every click passes through to what lies below,
// shown on every workspace and left out of window cycling and task lists, kept (not destroyed)
// when the user closes it.
struct WindowDescription {
    Rect contentRect; // in global screen coordinates
    std::string title;
    Color background;
    WindowLayer layer = WindowLayer::belowDesktop;
};

// The wallpaper window. Main thread; the core owns it. A port that cannot place a window where
// asked keeps it an ordinary one and answers canLieBelowWindows() false.
class Window {
public:
    virtual ~Window() = default;
    // Moves the window to another layer; at once, without activating the application.
    virtual void setLayer(WindowLayer layer) = 0;
    // The delegate is borrowed; it outlives the window.
    virtual void setDelegate(WindowDelegate* delegate) = 0;
    // The window shows the view, filling its content area and following its size; `view` comes
    // from the same platform.
    virtual void setContentView(std::shared_ptr<WebView> view) = 0;
    // Shows the window (once hidden or not yet shown) and puts it in its place again: the top
    // of its layer.
    virtual void showInPlace() = 0;
    // Moves and sizes the window; `display` asks for a redraw at once.
    virtual void setFrame(Rect frame, bool display) = 0;
    // Whether at least part of the window can be seen.
    virtual bool occlusionStateVisible() const = 0;
    // Whether the window can lie below the user's windows at all; a window that cannot is an
    // ordinary one in front of them. Fixed for the window's life.
    virtual bool canLieBelowWindows() const { return true; }
    // Whether another program's desktop window, one that paints an opaque background with the
    // desktop's icons on it, lies over the wallpaper's place; a change comes to the delegate as
    // a change of occlusion. False where the platform has no such windows.
    virtual bool desktopIconsWindowFound() const { return false; }
    // Puts the window just above such a desktop window, over its icons (which still take the
    // clicks that pass through the window), or back below it. Nothing where there is none.
    virtual void setAboveDesktopIcons(bool) { }
};

// A user script injected into every document.
struct UserScript {
    std::string source;
    bool atDocumentStart = true;
    bool mainFrameOnly = true;
};

// What the web view is made with.
struct WebViewConfiguration {
    // The handler is shared with the configuration, which keeps it alive.
    std::shared_ptr<SchemeHandler> schemeHandler {};
    std::string scheme {};
    // False: audio and video may start without a user action.
    bool mediaRequiresUserAction = false;
    std::vector<UserScript> userScripts {};
    // A web page from outside rather than a scene: no private scheme (the handler is ignored),
    // and a certificate error fails the load.
    bool webPage = false;
    // WebGL is offered even where only a software renderer draws it, at a core or more for a
    // screen of it; false offers it only where a GPU draws it.
    bool webGLInSoftware = false;
    // What a page that has no background of its own is drawn on once it has been committed
    // (before that, and where none is given, the under-page colour).
    std::optional<Color> pageBackground {};
    // The memory the page's process may use; past it the process is ended, and its loss is
    // reported as any other (0: no limit).
    std::uint64_t memoryLimitBytes = 0;
    // Where the view keeps its cookies, storage and cache apart from other views': a relative
    // path of plain names, which the port places among the application's data; "" for the
    // default place.
    std::string storage {};
};

// The web view: it fills the window that shows it. Main thread; the core owns it.
class WebView {
public:
    virtual ~WebView() = default;
    virtual void setUnderPageBackgroundColor(Color color) = 0;
    // The delegate is borrowed; it outlives the view.
    virtual void setNavigationDelegate(NavigationDelegate* delegate) = 0;
    // Starts a load; the outcome arrives later through the navigation delegate.
    virtual void loadRequest(const UrlRequest& request) = 0;
    // Runs a script in the page; its result and errors are dropped.
    virtual void evaluateJavaScript(const std::string& script) = 0;
    // True holds the page still, whatever it does with the rate it is told: its last frame
    // stands in its place, and nothing of it runs (animation frames, CSS animations, timers,
    // media, workers) until false lets it run again. A load lets it run for that load.
    virtual void setThrottled(bool throttled) = 0;
    // Whether the page's audio is silenced; media keep playing.
    virtual void setMuted(bool muted) = 0;
};

// ---------------------------------------------------------------------------------------------
// The status item, menus and alerts

// An image resource of the bundle.
struct Image {
    std::string name;
    double width = 0; // points
    double height = 0;
};

// What an entry is, fixed when the menu is first shown.
enum class MenuItemKind {
    plain, // a command
    check, // a command that shows a check mark when its state is on
    // One of the choices of its section, of which one is on: a command that shows its mark, as
    // a radio button, when it is the one.
    radio,
    separator, // a line between the entries before and after it
};

// One entry of the status menu as the core describes it: the port shows it and keeps nothing of
// it but what it needs to show it.
struct MenuEntry {
    MenuItemKind kind = MenuItemKind::plain;
    std::string title {};
    // What choosing it does, by name ("togglePause"), for a port that names its menus' commands
    // (a selector on macOS, the simulated port's trace); "" for an entry that does nothing. The
    // core carries the command out itself once the entry is chosen.
    std::string command {};
    // A letter the user may press with the platform's command modifier; "" for none.
    std::string keyEquivalent {};
    // A disabled entry is shown dimmed and cannot be chosen.
    bool enabled = true;
    // Whether the entry shows its check mark; for check and radio entries only (a plain one
    // shows none).
    bool checked = false;
    // A hidden entry is left out of the menu; it keeps its place for when it shows.
    bool hidden = false;
    // What the entry stands for among its section's choices (a camera view's or a scene's
    // name), for a port that shows it; the core's command knows it already.
    std::optional<Value> choice {};
};

// The status item's menu. Main thread; the status item owns it once given it.
class Menu {
public:
    virtual ~Menu() = default;
    // The delegate is borrowed; it outlives the menu.
    virtual void setDelegate(MenuDelegate* delegate) = 0;
    // Shows `entries` in order. The first call makes the menu's entries, with their kinds; each
    // later one brings the same entries, of the same kinds, and shows their state at once, also
    // while the menu is open. None can fail.
    virtual void show(const std::vector<MenuEntry>& entries) = 0;
};

// The application's icon in the status area (the tray), and its menu. The core owns it; it is
// shown while it lives. A desktop without a status area shows it however the port can.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    // The icon; an image that cannot be shown leaves the title in its place.
    virtual void setImage(const Image& image) = 0;
    // Text shown where there is no image.
    virtual void setTitle(const std::string& title) = 0;
    virtual void setToolTip(const std::string& toolTip) = 0;
    // The status item owns its menu from now on.
    virtual void setMenu(std::shared_ptr<Menu> menu) = 0;
    // Whether a tray of the desktop shows the item; false only once the port knows that none
    // does (no status-item host took it, and no other tray runs). A panel that starts later can
    // change the answer.
    virtual bool isShown() const = 0;
    // Where the item shows, as a sentence names it: "the menu bar", "the panel's tray".
    virtual std::string placeName() const = 0;
};

// A modal alert. With no buttons the platform shows its single "OK" button.
struct Alert {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;
    bool showsSuppressionButton = false;
    std::string suppressionTitle;
};

// How the user closed an alert.
struct AlertAnswer {
    std::size_t button = 0; // the index of the button pressed in Alert::buttons, 0 for the first
    bool suppressionOn = false; // the suppression box was shown and ticked
    // Closed without a button (Escape, the window's close button, the end of the process);
    // `button` is then 0.
    bool dismissed = false;
};

// ---------------------------------------------------------------------------------------------
// Services

// The application itself and its event loop.
class Application {
public:
    virtual ~Application() = default;
    // No icon among the running applications and no window of controls: the status item is the
    // only control.
    virtual void setActivationPolicyAccessory() = 0;
    // The delegate is borrowed; the caller keeps it alive while the event loop runs.
    virtual void setDelegate(ApplicationDelegate* delegate) = 0;
    // Runs the event loop; returns only when the loop ends.
    virtual void run() = 0;
    // The ordinary termination path: the process ends (the loop stops).
    virtual void terminate() = 0;
    // Brings the application's next window (an alert) in front of other applications' windows.
    virtual void activateIgnoringOtherApps() = 0;
    // Whether the event that launched the process carries the login-item marker.
    virtual bool launchedAsLoginItem() const = 0;
    // The web address that the command line asked to show for this run in place of a scene.
    virtual std::optional<std::string> requestedPage() const { return std::nullopt; }
    // Runs the alert modally and waits for the user's answer; timers and events keep running
    // meanwhile. After terminate it answers at once, dismissed.
    virtual AlertAnswer runModal(const Alert& alert) = 0;
};

// The application's bundle and its information dictionary.
class Bundle {
public:
    virtual ~Bundle() = default;
    // The information value for a key; none when absent.
    virtual std::optional<Value> infoValue(const std::string& key) const = 0;
    // The list under `key`, in its order: each element that is a dictionary as its record, any
    // other element as an empty record. None when the key is absent or holds no list. A port
    // may stop after the first 1024 elements. A bundle that holds no lists need not override it.
    virtual std::optional<std::vector<InfoRecord>> infoRecords(const std::string& key) const
    {
        (void)key;
        return std::nullopt;
    }
    // None when the information dictionary names none.
    virtual std::optional<std::string> bundleIdentifier() const = 0;
    // The bundle's folder, absolute.
    virtual std::string bundlePath() const = 0;
    // The resources folder; none when the bundle reports none.
    virtual std::optional<std::filesystem::path> resourcesFolder() const = 0;
    // An image resource by name; none when there is no such image.
    virtual std::optional<Image> imageNamed(const std::string& name) const = 0;
};

// The application's standard user defaults: values kept from one run to the next.
class Defaults {
public:
    virtual ~Defaults() = default;
    // The stored value; none when the key holds none.
    virtual std::optional<Value> object(const std::string& key) const = 0;
    // Each stores at once; a value that cannot be kept is kept for this run only.
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
};

class ProcessInfo {
public:
    virtual ~ProcessInfo() = default;
    // Seconds since the machine started, not counting sleep.
    virtual double systemUptime() const = 0;
    // Whether the user asked the machine to save energy; false where it cannot be asked.
    virtual bool isLowPowerModeEnabled() const = 0;
    // Nominal where the machine reports nothing.
    virtual ThermalState thermalState() const = 0;
    // This process's.
    virtual std::int32_t processIdentifier() const = 0;
};

class PowerSources {
public:
    virtual ~PowerSources() = default;
    // The providing power source type of a fresh snapshot ("AC Power", "Battery Power", "UPS
    // Power"); none when there is no snapshot or it names no type.
    virtual std::optional<std::string> providingPowerSourceType() const = 0;
};

class Screens {
public:
    virtual ~Screens() = default;
    // The frames of the screens, the primary screen first; empty when there is none.
    virtual std::vector<Rect> screenFrames() const = 0;
};

// A repeating or one-shot timer on the main run loop.
class Timer {
public:
    virtual ~Timer() = default;
    // Stops the timer; harmless on one that has fired or been stopped.
    virtual void invalidate() = 0;
};

// Work running on a thread of its own; see RunLoop::runInBackground.
class BackgroundWork {
public:
    virtual ~BackgroundWork() = default;
};

class RunLoop {
public:
    virtual ~RunLoop() = default;
    // Schedules a timer on the main run loop; `block` runs at each firing, first after
    // `interval` seconds, until the timer is invalidated (or once, when it does not repeat).
    virtual std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, std::function<void()> block)
        = 0;
    // Runs `work` on the main queue after `delay` seconds.
    virtual void dispatchAfter(double delay, std::function<void()> work) = 0;
    // Runs `work` as a task on the main thread, after the current work has returned.
    virtual void dispatchAsync(std::function<void()> work) = 0;
    // Runs `work` on a thread of its own, then `done` on the main thread (never during this
    // call), so that slow work leaves the loop free. Dropping the handle asks the work to stop
    // (its token says so), waits until it has returned, and `done` never runs.
    virtual std::unique_ptr<BackgroundWork> runInBackground(
        std::function<void(std::stop_token)> work, std::function<void()> done)
        = 0;
};

// The events the application observes, by the source that delivers them.
enum class Notification {
    // Sleep and session events: the machine and its screens going to sleep and waking, the
    // user's session losing and regaining the screen.
    willSleep,
    screensDidSleep,
    didWake,
    screensDidWake,
    sessionDidResignActive,
    sessionDidBecomeActive,
    // Screen and power events: the screens' layout, the power source, the thermal state.
    screenParametersChanged,
    powerStateChanged,
    thermalStateChanged,
};

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // `handler` runs on the main thread for every later notification of that kind.
    virtual void addObserver(Notification notification, std::function<void()> handler) = 0;
};

// User information of a distributed notification; none when it carries none.
using UserInfo = std::optional<std::map<std::string, Value>>;

// Notifications between processes of the same user.
class DistributedNotificationCenter {
public:
    virtual ~DistributedNotificationCenter() = default;
    // Only notifications with this name and object arrive, at once even in the background.
    virtual void addObserver(
        const std::string& name, const std::string& object, std::function<void(const UserInfo&)> handler)
        = 0;
    // Sends the notification to every observing process, this one included, and returns once it
    // is on its way; a notification that cannot be sent is reported, not retried.
    virtual void post(const std::string& name, const std::string& object, const UserInfo& userInfo) = 0;
};

// Another running process of an application.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;
    virtual std::int32_t processIdentifier() const = 0;
    // The copy's bundle location; none when it reports none.
    virtual std::optional<std::string> bundlePath() const = 0;
    // Whether the process has ended (or is on its way out).
    virtual bool isTerminated() const = 0;
    // Ends the process at once, once the port has proven it is a copy of this application; a
    // process it cannot prove so is left running, and the port reports why.
    virtual void forceTerminate() = 0;
};

class RunningCopies {
public:
    virtual ~RunningCopies() = default;
    // The running applications with this bundle identifier, the own process included, in the
    // platform's order.
    virtual std::vector<std::shared_ptr<RunningApplication>> runningApplications(
        const std::string& bundleIdentifier) const = 0;
};

// The login-item registration of the application.
enum class LoginItemStatus : int {
    notRegistered = 0,
    enabled = 1,
    requiresApproval = 2,
    notFound = 3,
};

class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() const = 0;
    // Each answers none on success, or the error's localized description.
    virtual std::optional<std::string> registerService() = 0;
    virtual std::optional<std::string> unregisterService() = 0;
    virtual void openSystemSettingsLoginItems() = 0;
};

// Receives the update controller's check action.
class UpdateControllerDelegate {
public:
    virtual ~UpdateControllerDelegate() = default;
    // A check was asked for (the user chose "check for updates"); runs on the main thread, after
    // the menu has closed.
    virtual void updateCheckRequested() = 0;
};

// The software-update component's controller. It keeps the two flags; what a check does is the
// delegate's business.
class UpdateController {
public:
    virtual ~UpdateController() = default;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    // Reports the check action to the delegate (none set: nothing happens).
    virtual void checkForUpdates() = 0;
    // The delegate is borrowed; nullptr removes it. It outlives the controller or is removed first.
    virtual void setDelegate(UpdateControllerDelegate* delegate) = 0;
};

// How a fetch ended.
struct FetchResult {
    enum class Outcome {
        ok, // the whole body arrived with status 200
        httpError, // the server answered another status (in `httpStatus`)
        tooManyRedirects,
        tooLarge, // the body is (or announced itself) longer than the limit
        truncated, // the connection ended before the announced length
        network, // no answer: name lookup, connection, TLS or protocol failure
        writeFailed, // the body could not be stored (a full disk, for one)
    };
    Outcome outcome = Outcome::ok;
    int httpStatus = 0;
    std::uint64_t bytes = 0; // bytes received
    std::string body; // the body itself, for fetches into memory
    std::string detail; // a short human-readable reason when not ok
};

// A fetch under way. Destroying it cancels the fetch: its completion never runs afterwards.
class Transfer {
public:
    virtual ~Transfer() = default;
};

// What unpacking an archive gave.
struct UnpackResult {
    bool ok = false;
    std::string detail; // why not, when not ok
    std::vector<std::string> topLevel; // the names of the entries at the archive's top level
};

// What a bundle on disk says of itself.
struct BundleFacts {
    std::optional<std::string> identifier; // CFBundleIdentifier
    std::optional<std::string> shortVersion; // CFBundleShortVersionString
    bool hasExecutable = false; // its executable for this platform is a regular, executable file
    std::optional<std::string> badPack; // the first pack that does not decode, if any
};

// A process started from a bundle, until it exits.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual std::int32_t processIdentifier() const = 0;
    virtual bool hasExited() const = 0;
    // Ends the process at once; harmless once it has exited.
    virtual void kill() = 0;
};

// A hold on a folder that other processes honour; it ends when dropped or when the process ends.
class FolderLock {
public:
    virtual ~FolderLock() = default;
};

// What the mark of a version's first start says of the process that made it.
enum class StartedMark {
    none, // there is no mark
    running, // the process it names still runs
    ended, // that process has ended (a mark that cannot be read counts as one)
};

// An archive whose signature matched, as the installer that checked it keeps it: the bytes
// that were checked, so that what is unpacked is what was verified, whatever becomes of the
// file meanwhile. Only that installer can unpack it.
class VerifiedArchive {
public:
    virtual ~VerifiedArchive() = default;
};

// The file, network and process work of installing an update. Every path is absolute. The
// synchronous operations are bounded by their inputs' sizes; verifyArchive, unpackArchive and
// inspectBundle may be slow and are meant for RunLoop::runInBackground: they may run on
// that thread while the main thread makes no other call of the installer.
class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;
    // Fetches `url` (HTTP or HTTPS, a few redirects at most). With `into` empty the body is kept
    // in the result; otherwise it is written to that new file. More than `maxBytes` is an error.
    // `done` runs once on the main thread, never during this call; dropping the transfer cancels.
    virtual std::unique_ptr<Transfer> fetch(const std::string& url, const std::filesystem::path& into,
        std::uint64_t maxBytes, std::function<void(FetchResult)> done)
        = 0;
    // The archive at `file` if `signature` (base64) is a valid Ed25519 signature of its bytes
    // under `publicKey` (base64 of 32 bytes); none otherwise, and for any malformed input.
    virtual std::unique_ptr<VerifiedArchive> verifyArchive(const std::filesystem::path& file,
        const std::string& signature, const std::string& publicKey) const = 0;
    // Unpacks the verified archive into the existing empty folder; one that another installer
    // made is refused. Refuses (and leaves partial output for the caller to
    // remove) absolute paths, "..", links that resolve outside the folder, device and other
    // special files, and more than `maxBytes` of content.
    // A stop asked for through `stop` ends it at the next entry, as a failure.
    virtual UnpackResult unpackArchive(const VerifiedArchive& archive, const std::filesystem::path& folder,
        std::uint64_t maxBytes, std::stop_token stop)
        = 0;
    // A stop asked for through `stop` ends it early; the facts are then incomplete.
    virtual BundleFacts inspectBundle(const std::filesystem::path& bundle, std::stop_token stop) const = 0;
    // Holds the folder for this process; none while another process holds it. A folder that
    // cannot be opened cannot be held by anyone: it gives a hold on nothing.
    virtual std::unique_ptr<FolderLock> lockFolder(const std::filesystem::path& folder) = 0;
    // Writes at `marker` (replacing what is there) a mark naming this process, which tells it
    // apart from every other, later one with the same identifier included; none on success.
    virtual std::optional<std::string> markStarted(const std::filesystem::path& marker) = 0;
    virtual StartedMark startedMark(const std::filesystem::path& marker) const = 0;
    // Whether this process may replace the bundle folder: it and its parent are writable by us.
    virtual bool canReplaceBundle(const std::filesystem::path& bundle) const = 0;
    virtual bool exists(const std::filesystem::path& path) const = 0;
    // Makes a new folder (mode 0700); none on success, else why not.
    virtual std::optional<std::string> makeFolder(const std::filesystem::path& path) = 0;
    // Removes the folder or file and everything under it, never following links; errors ignored.
    virtual void removeTree(const std::filesystem::path& path) = 0;
    // Renames a folder within one file system; fails when something exists at `to`. None on
    // success, else why not.
    virtual std::optional<std::string> moveFolder(
        const std::filesystem::path& from, const std::filesystem::path& to)
        = 0;
    // Exchanges two folders of one file system in one atomic step; none on success, else why not.
    virtual std::optional<std::string> exchangeFolders(
        const std::filesystem::path& a, const std::filesystem::path& b)
        = 0;
    // Starts the bundle's executable as a new process; `exited` runs on the main thread with its
    // exit status when it ends (not after the child object is gone). None, with `why`, when it
    // cannot be started.
    virtual std::unique_ptr<ChildProcess> startBundle(
        const std::filesystem::path& bundle, std::function<void(int status)> exited, std::string& why)
        = 0;
};

// The file operations of the log writer. Each answers whether it succeeded; none reports why.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The size of the item at `path`; none when its attributes cannot be read.
    virtual std::optional<std::uint64_t> fileSize(const std::filesystem::path& path) const = 0;
    virtual bool removeItem(const std::filesystem::path& path) = 0;
    // Fails when something already exists at `to`.
    virtual bool moveItem(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Opens an existing file for writing, appends `bytes` at its end and closes it; fails
    // without creating anything when the file cannot be opened. The bytes land whole or not at
    // all: a short write is cut back off.
    virtual bool appendToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) = 0;
    // Writes `bytes` as the whole content of the file, creating or replacing it (not atomic);
    // never creates folders. A short write leaves the file empty.
    virtual bool writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) = 0;
    // Both refuse, without blocking and with one line on standard error, anything at `path` but a
    // regular file: a final symbolic link is not followed, a FIFO, device or folder not opened.
};

// The current date and time, for log time stamps.
struct LocalTime {
    std::int64_t secondsSinceEpoch = 0; // UTC
    std::int32_t utcOffsetSeconds = 0; // of the current time zone at that moment
};

// The port, as one object that hands out each service. Services live as long as the platform.
class Platform {
public:
    virtual ~Platform() = default;

    virtual Application& application() = 0;
    virtual const Bundle& bundle() const = 0;
    virtual Defaults& defaults() = 0;
    virtual const ProcessInfo& processInfo() const = 0;
    virtual const PowerSources& powerSources() const = 0;
    virtual const Screens& screens() const = 0;
    virtual RunLoop& runLoop() = 0;
    // The sources of the events the application observes (see Notification).
    virtual NotificationCenter& sleepAndSessionEvents() = 0;
    virtual NotificationCenter& screenAndPowerEvents() = 0;
    virtual DistributedNotificationCenter& distributedNotificationCenter() = 0;
    virtual const RunningCopies& runningCopies() const = 0;
    virtual LoginItemService& loginItemService() = 0;
    virtual FileSystem& fileSystem() = 0;
    virtual UpdateInstaller& updateInstaller() = 0;

    // The current user's home folder.
    virtual std::filesystem::path homeDirectory() const = 0;
    // The user's Logs folder, where the log file lives (it may not exist).
    virtual std::filesystem::path logsDirectory() const = 0;
    // Lines for the log about what the port found wrong while it started (a file it set aside, a
    // name it could not use in a path), each a whole message; none on an ordinary start.
    virtual std::vector<std::string> startupNotes() const { return {}; }
    // The folder of the scenes the user installed (see content/installed_scenes.h); none where
    // there is no such folder.
    virtual std::optional<std::filesystem::path> installedScenesFolder() const { return std::nullopt; }
    virtual LocalTime now() const = 0;
    // The delegate is borrowed; nullptr removes it. A port that reports while none is set keeps
    // the messages, in order, and hands them over when one is. A port with nothing to report
    // need not override it.
    virtual void setDelegate(PlatformDelegate* delegate) { (void)delegate; }

    // Factories. Each object is new and owned by the caller.
    virtual std::shared_ptr<UpdateController> makeUpdateController() = 0;
    virtual std::shared_ptr<Window> makeWindow(const WindowDescription& description) = 0;
    virtual std::shared_ptr<WebView> makeWebView(Rect frame, WebViewConfiguration configuration) = 0;
    virtual std::shared_ptr<StatusItem> makeStatusItem() = 0;
    virtual std::shared_ptr<Menu> makeMenu() = 0;
};

} // namespace vesko::platform
