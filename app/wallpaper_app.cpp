/*
 * Runs the wallpaper from launch to exit: it picks a scene, makes a window with a web view in it,
 * and turns platform events and menu commands into loads, layer changes and rate evaluations.
 * Scene changes after launch meet in showScene, which adopts the scene, replaces the view and
 * calls loadEntryPage; a failed web page and a scene that is gone come through there too. The
 * governor asks for loads and reads the sound choice through callbacks, so control runs both ways
 * between the two. Window and view stay null until applicationDidFinishLaunching has found a
 * screen, which is why several handlers test for them.
 */
#include "app/wallpaper_app.h"

#include "app/entry_url.h"
#include "app/wallpaper_view.h"
#include "log/log.h"
#include "platform/bundle_info.h"
#include "util/weak_self.h"

#include <cmath>

namespace vesko {

namespace {

    // Launches within the first three minutes after boot count as launches at login.
    constexpr double kLoginUptimeSeconds = 180.0;

    constexpr double kWelcomeDelaySeconds = 0.6;
    constexpr double kPeekSeconds = 4.0;

    const char* boolText(bool value)
    {
        return value ? "true" : "false";
    }

    std::vector<menu::Choice> choicesOf(const std::vector<app::WallpaperScene>& scenes)
    {
        std::vector<menu::Choice> choices;
        for (const app::WallpaperScene& scene : scenes)
            choices.push_back({ scene.name, scene.title });
        return choices;
    }

    std::vector<menu::Choice> choicesOf(const std::vector<app::SceneView>& views)
    {
        std::vector<menu::Choice> choices;
        for (const app::SceneView& view : views)
            choices.push_back({ view.name, view.title });
        return choices;
    }

} // namespace

std::shared_ptr<WallpaperApp> WallpaperApp::make(platform::Platform& platform)
{
    // The constructor is private and out of reach for std::make_shared, hence the plain new. The
    // shared_ptr made here is what lets shared_from_this and weak_from_this work later.
    return std::shared_ptr<WallpaperApp>(new WallpaperApp(platform));
}

// Members are initialised in the order the class declares them, whatever the order of this list.
// The soundWanted callback reads m_scenes, and the menu takes name and *updater, so those must
// stay declared above the parts that use them.
WallpaperApp::WallpaperApp(platform::Platform& platform)
    : m_platform(platform)
    , m_scenes(platform)
    // A bundle without a display name is not a supported configuration; the fallback name
    // keeps titles readable all the same.
    , name(platform::displayName(platform.bundle()))
    , m_governor(playback::Governor::make(platform,
          { .reload = [this] { loadEntryPage(); }, .soundWanted = [this] { return m_scenes.soundOn(); } }))
    , updater(platform.makeUpdateController())
    , updatePolicy(updates::Updater::start(platform, *updater))
    , m_menu(
          platform, name, *updater,
          {
              .peek = [this] { peek(); },
              .togglePause = [this] { m_governor->togglePause(); },
              .toggleAboveDesktopIcons = [this] { toggleAboveDesktopIcons(); },
              .reload = [this] { reload(); },
              .pickScene = [this](const std::string& scene) { pickScene(scene); },
              .pickView = [this](const std::string& view) { pickView(platform::Value(view)); },
              .toggleSound = [this] { toggleSound(); },
              .quit = [this] { quit(); },
          },
          [this] { return menuState(); },
          [this] {
              // The rescan comes first, then the check on the shown scene, which may bring in the
              // bundled one and compose the menu again through showScene.
              m_scenes.findScenes();
              sceneIsGone();
          })
    , m_handOver(single_copy::CopyHandOver::make(platform))
    , m_pageReports(app::PageReportLog::make(platform))
{
}

std::string WallpaperApp::version() const
{
    return platform::shortVersion(m_platform.bundle()).value_or("");
}

void WallpaperApp::log(std::string_view message)
{
    vesko::log(m_platform, message);
}

void WallpaperApp::platformDidReport(const std::string& message)
{
    log(message);
}

void WallpaperApp::applicationWillFinishLaunching()
{
    // The platform's own answer wins; without it uptime decides, so a start 179 s after boot
    // counts as login and one at 180 s does not.
    if (m_platform.application().launchedAsLoginItem()) {
        atLogin = true;
        return;
    }
    atLogin = m_platform.processInfo().systemUptime() < kLoginUptimeSeconds;
}

void WallpaperApp::applicationDidFinishLaunching()
{
    log("launch " + version() + " from " + m_platform.bundle().bundlePath() + " view " + m_scenes.view()
        + " paused " + boolText(m_governor->paused()) + " login " + boolText(atLogin));
    if (std::optional<std::string> unusable = unusableLogName(m_platform.bundle()))
        log("the display name \"" + *unusable + "\" cannot name a file; the log is "
            + vesko::logName(m_platform.bundle()) + ".log");
    for (const std::string& note : m_platform.startupNotes())
        log(note);

    // Other copies are told to quit before this one looks for a screen, and before it starts to
    // listen for the same kind of request further down.
    m_handOver->quitOtherCopies();

    std::vector<platform::Rect> screens = m_platform.screens().screenFrames();
    if (screens.empty()) {
        // Nothing to show the wallpaper on: the process ends as one that failed.
        m_exitStatus = 1;
        // Returning here leaves window and viewer null. The status set above is read by
        // runWallpaperApp once the loop has ended.
        m_platform.application().terminate();
        return;
    }

    const platform::Rect primary = screens.front();
    window = m_platform.makeWindow({ primary, name, kWallpaperColor, platform::WindowLayer::belowDesktop });
    window->setDelegate(this);
    m_governor->setWindow(window);

    // The choice must precede makeViewFor, which picks the kind of view, its storage and its
    // content settings from the scene shown.
    m_scenes.chooseFirstScene();
    viewer = makeViewFor(m_scenes.shown());
    window->setContentView(viewer);

    m_menu.build();

    m_handOver->listen();
    observeEvents();
    m_governor->observeDisplay();

    window->showInPlace();
    m_governor->resendRate();
    // Loading comes last, since it needs the viewer and may itself replace the scene if the chosen
    // one is gone.
    loadEntryPage();

    // A wallpaper in front of the user's work says so, once, before any welcome; that notice
    // comes at login too.
    const bool inFront = !window->canLieBelowWindows();
    // At login an ordinary wallpaper starts without a notice. The delayed step therefore runs for
    // a start by hand, for a window in front, or for both.
    if (atLogin && !inFront)
        return;
    // The step holds a strong reference, so the object outlives the delay. A start by hand with
    // the window in front gives two notices, the one about the layer first; at login with the
    // window in front there is just that one.
    m_platform.runLoop().dispatchAfter(kWelcomeDelaySeconds, [self = shared_from_this(), inFront] {
        // Called for its log line; the answer is not needed here.
        self->trayShowsTheIcon();
        if (inFront)
            self->tellItCannotLieBelow();
        if (!self->atLogin)
            self->tellItIsOn(false);
    });
}

void WallpaperApp::observeEvents()
{
    // Ties a reaction to the governor through a weak pointer, so a registered observer does not
    // keep the governor alive.
    auto governor = [this](void (playback::Governor::*reaction)()) {
        return whileAlive(std::weak_ptr<playback::Governor>(m_governor), reaction);
    };
    platform::NotificationCenter& workspace = m_platform.sleepAndSessionEvents();
    // System sleep and screen sleep lead to the same reaction, as do the two kinds of waking
    // below, so the governor may be told twice for one sleep.
    workspace.addObserver(platform::Notification::willSleep, governor(&playback::Governor::sleepDisplay));
    workspace.addObserver(
        platform::Notification::screensDidSleep, governor(&playback::Governor::sleepDisplay));
    workspace.addObserver(platform::Notification::didWake, governor(&playback::Governor::wakeDisplay));
    workspace.addObserver(platform::Notification::screensDidWake, governor(&playback::Governor::wakeDisplay));
    workspace.addObserver(
        platform::Notification::sessionDidResignActive, governor(&playback::Governor::resignSession));
    workspace.addObserver(
        platform::Notification::sessionDidBecomeActive, governor(&playback::Governor::activateSession));

    platform::NotificationCenter& local = m_platform.screenAndPowerEvents();
    // weak_from_this is usable because make has already put the object in a shared_ptr; in the
    // constructor it would still be empty.
    local.addObserver(platform::Notification::screenParametersChanged,
        whileAlive(weak_from_this(), &WallpaperApp::resizeDisplay));
    local.addObserver(platform::Notification::powerStateChanged, governor(&playback::Governor::refreshRate));
    local.addObserver(
        platform::Notification::thermalStateChanged, governor(&playback::Governor::refreshRate));
}

bool WallpaperApp::applicationShouldHandleReopen(bool)
{
    log("reopened");
    // The window is null if the launch found no screen.
    if (window)
        window->showInPlace();
    m_governor->refreshRate();
    // Passing true gets past the user's "Don't show this again", so opening the running
    // application again is answered with a notice.
    tellItIsOn(true);
    return true;
}

void WallpaperApp::resizeDisplay()
{
    // The window always covers the whole first screen, panels' area included; the web view
    // fills the window and follows its size.
    std::vector<platform::Rect> screens = m_platform.screens().screenFrames();
    // With no screen left the window keeps its last frame, but the rate is still evaluated below.
    if (!screens.empty() && window)
        window->setFrame(screens.front(), true);
    m_governor->refreshRate();
}

void WallpaperApp::windowDidChangeOcclusionState()
{
    m_governor->refreshRate();
    // The flag is tested first, so the search for a desktop-icons window stops once one has been
    // met.
    if (!desktopIconsFound && window && window->desktopIconsWindowFound())
        meetDesktopIcons();
}

menu::MenuState WallpaperApp::menuState() const
{
    const app::WallpaperScene& shown = m_scenes.shown();
    return {
        .scenes = choicesOf(m_scenes.offered()),
        .scene = shown.name,
        .views = choicesOf(shown.views),
        .view = m_scenes.view(),
        .ownSound = !shown.isBundled(),
        .soundOn = m_scenes.soundOn(),
        .paused = m_governor->paused(),
        .desktopIconsFound = desktopIconsFound,
        .aboveDesktopIcons = aboveDesktopIcons,
    };
}

// The page and its view.

void WallpaperApp::loadEntryPage()
{
    // A true result means showScene has already called back into this method for the bundled
    // scene; going on would start a second load.
    if (sceneIsGone())
        return; // the bundled scene is loading instead
    // A load lets a held page run; the governor holds it again once the load has finished.
    m_governor->pageWillLoad();
    // Both the governor and the report log are told before the request goes out, so that they are
    // ready for what the new page does.
    m_pageReports->pageWillLoad();
    const app::WallpaperScene& scene = m_scenes.shown();
    // A web page is loaded from its own address. Other scenes get an entry URL that carries the
    // view and scene name, so a reload comes back to the current camera view.
    if (scene.page)
        viewer->loadRequest({ *scene.page, 60.0 });
    else
        viewer->loadRequest({ app::wallpaperEntryURL(m_scenes.view(), scene.name), 60.0 });
}

std::shared_ptr<platform::WebView> WallpaperApp::makeViewFor(const app::WallpaperScene& next)
{
    // The screen list is read afresh: the view is sized from the screen as it is now.
    std::vector<platform::Rect> screens = m_platform.screens().screenFrames();
    // Without a screen the view is made with a zero size. The frame starts at 0, 0 because it is
    // relative to the window: a first screen at 1920, 0 of 2560 by 1440 gives 0, 0, 2560, 1440.
    platform::Rect screen = screens.empty() ? platform::Rect {} : screens.front();
    const platform::Rect frame { 0, 0, screen.width, screen.height };
    std::shared_ptr<platform::WebView> view = next.page
        ? makePageView(m_platform, frame, storageOf(next))
        : makeWallpaperView(m_platform, frame, m_scenes.schemeHandler(),
            next.isBundled() ? Content::bundled : Content::users, storageOf(next));
    // Set before the caller starts a load, so the outcome of the first navigation is reported
    // here.
    view->setNavigationDelegate(this);
    // A new view sounds and runs.
    m_governor->setView(view);
    return view;
}

void WallpaperApp::showScene(app::WallpaperScene next)
{
    // Adopting comes first: the view, the menu and the load below read the scene back from
    // m_scenes. Before there is a window, this and the menu's update are the lasting effect.
    m_scenes.adopt(std::move(next));
    // Each scene in a view of its own, made for its kind of content.
    if (window) {
        viewer = makeViewFor(m_scenes.shown());
        window->setContentView(viewer);
    }
    m_menu.compose();
    // The choice is the user's, as a reload is: the reload budget starts afresh.
    m_governor->userReloaded();
    if (viewer)
        loadEntryPage();
}

bool WallpaperApp::sceneIsGone()
{
    if (!m_scenes.shownIsGone())
        return false;
    // This also starts the load when a viewer exists, so a caller that gets true has nothing left
    // to load.
    showScene(m_scenes.bundled());
    return true;
}

void WallpaperApp::pageFailed(const std::string& description)
{
    log("load failed: " + description);
    // A scene without a web address is left as it is after the log line. That also keeps a failing
    // bundled scene from being replaced by itself over and over.
    if (!m_scenes.shown().page)
        return;
    // Logged before the switch, because showScene replaces the scene whose address is named here.
    log("the page " + *m_scenes.shown().page + " cannot be shown; showing the bundled scene");
    showScene(m_scenes.bundled());
}

void WallpaperApp::didFinishNavigation()
{
    // A new document starts at the rate script's default, so the rate is sent again.
    m_governor->resendRate();
    m_governor->refreshRate();
    // Reached after each finished load, reloads and scene changes included, not just the first.
    updatePolicy->pageDidFinishLoading();
}

void WallpaperApp::didFailNavigation(const std::string& description)
{
    pageFailed(description);
}

void WallpaperApp::didFailProvisionalNavigation(const std::string& description)
{
    pageFailed(description);
}

void WallpaperApp::webContentProcessDidTerminate()
{
    log("the page's process stopped");
    // Recovery is the governor's: its reload callback goes to loadEntryPage and not to reload, so
    // an automatic load does not renew the budget kept for the user.
    m_governor->pageProcessEnded();
}

void WallpaperApp::webContentProcessStoppedAnswering(double seconds)
{
    // The port ends the process next; its loss then takes the ordinary way back.
    log("the page has not answered for " + std::to_string(std::lround(seconds)) + " s; ending its process");
}

void WallpaperApp::pageDidReport(platform::PageReport kind, const std::string& text)
{
    m_pageReports->report(kind, text);
}

// The menu's commands.

void WallpaperApp::peek()
{
    // A peek during a peek restarts the four seconds.
    if (peekTimer)
        peekTimer->invalidate();
    // The layer is set before the window is shown in place, here and when the peek ends.
    if (window) {
        window->setLayer(platform::WindowLayer::aboveWindows);
        window->showInPlace();
    }
    m_governor->refreshRate();

    platform::RunLoop& runLoop = m_platform.runLoop();
    // Held weakly, so a pending peek does not keep the application object alive.
    auto end = whileAlive(weak_from_this(), [](WallpaperApp& self) {
        if (self.window) {
            self.window->setLayer(platform::WindowLayer::belowDesktop);
            self.window->showInPlace();
        }
        self.m_governor->refreshRate();
    });
    // The timer only queues the lowering, which runs in a later turn of the loop. A peek at 0 s
    // followed by another at 3 s ends at about 7 s.
    peekTimer = runLoop.scheduleTimer(kPeekSeconds, false, [&runLoop, end] { runLoop.dispatchAsync(end); });
}

void WallpaperApp::reload()
{
    // Renews the reload budget before loading, which the governor's own reload callback does not
    // do.
    m_governor->userReloaded();
    loadEntryPage();
}

void WallpaperApp::pickView(const std::optional<platform::Value>& view)
{
    // The running page is told by script, without a reload; a page that defines no nimbrelView
    // ignores the call. The name is read back from m_scenes, so page and menu agree on it.
    if (m_scenes.pickView(view) && viewer)
        viewer->evaluateJavaScript(viewScript(m_scenes.view()));
}

void WallpaperApp::pickScene(const std::string& chosen)
{
    // No scene returned means nothing changes: the current view and page stay.
    if (std::optional<app::WallpaperScene> scene = m_scenes.pick(chosen))
        showScene(std::move(*scene));
}

void WallpaperApp::toggleSound()
{
    // Toggled first, since the governor asks for the new value through its soundWanted callback.
    m_scenes.toggleSound();
    m_governor->applySound();
}

void WallpaperApp::quit()
{
    m_platform.application().terminate();
}

int runWallpaperApp(platform::Platform& platform)
{
    // This local owns the application object; the delegates below are raw pointers, set before run
    // so that the launch calls arrive.
    std::shared_ptr<WallpaperApp> app = WallpaperApp::make(platform);
    platform.application().setActivationPolicyAccessory();
    platform.setDelegate(app.get());
    platform.application().setDelegate(app.get());
    platform.application().run();
    // Both delegates are cleared while the object still exists, so the platform is not left
    // pointing at a destroyed one.
    platform.application().setDelegate(nullptr);
    platform.setDelegate(nullptr);
    return app->exitStatus();
}

} // namespace vesko
