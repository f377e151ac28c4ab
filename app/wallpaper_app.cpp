#include "app/wallpaper_app.h"

#include "app/defaults_values.h"
#include "app/entry_url.h"
#include "app/wallpaper_view.h"
#include "log/log.h"
#include "platform/bundle_info.h"
#include "platform/value_read.h"
#include "util/weak_self.h"

namespace vesko {

namespace {

    // Launches within the first three minutes after boot count as launches at login.
    constexpr double kLoginUptimeSeconds = 180.0;

    constexpr double kWelcomeDelaySeconds = 0.6;
    constexpr double kPowerTimerSeconds = 15.0;

    const char* boolText(bool value)
    {
        return value ? "true" : "false";
    }

} // namespace

std::shared_ptr<WallpaperApp> WallpaperApp::make(platform::Platform& platform)
{
    return std::shared_ptr<WallpaperApp>(new WallpaperApp(platform));
}

WallpaperApp::WallpaperApp(platform::Platform& platform)
    : m_platform(platform)
    , handler(std::make_shared<content::NimbrelSchemeHandler>(
          content::NimbrelSchemeHandler::fromResources(platform.bundle().resourcesFolder())))
    , bundledContent(handler->root())
    // A bundle without a display name is not a supported configuration; the fallback name
    // keeps titles readable all the same.
    , name(platform::displayName(platform.bundle()))
    , cameraView(stringDefault(platform.defaults(), "wallpaperView").value_or("shot"))
    , userPaused(boolDefault(platform.defaults(), "wallpaperPaused").value_or(false))
    , updater(platform.makeUpdateController())
    , updatePolicy(updates::Updater::start(platform, *updater))
{
    // Packs are read and decoded off the main loop: a large one would hold the wallpaper and
    // its menu up.
    handler->setRunLoop(&platform.runLoop());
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
    if (m_platform.application().launchedAsLoginItem()) {
        atLogin = true;
        return;
    }
    atLogin = m_platform.processInfo().systemUptime() < kLoginUptimeSeconds;
}

void WallpaperApp::applicationDidFinishLaunching()
{
    log("launch " + version() + " from " + m_platform.bundle().bundlePath() + " view " + cameraView
        + " paused " + boolText(userPaused) + " login " + boolText(atLogin));
    if (std::optional<std::string> unusable = unusableLogName(m_platform.bundle()))
        log("the display name \"" + *unusable + "\" cannot name a file; the log is "
            + vesko::logName(m_platform.bundle()) + ".log");
    for (const std::string& note : m_platform.startupNotes())
        log(note);

    quitOtherCopies();

    std::vector<platform::Rect> screens = m_platform.screens().screenFrames();
    if (screens.empty()) {
        // Nothing to show the wallpaper on: the process ends as one that failed.
        exitStatus = 1;
        m_platform.application().terminate();
        return;
    }

    const platform::Rect primary = screens.front();
    window = m_platform.makeWindow({ primary, name, kWallpaperColor, platform::WindowLayer::belowDesktop });
    window->setDelegate(this);

    chooseFirstScene();
    viewer = makeViewFor(scene);
    window->setContentView(viewer);

    buildStatusMenu();

    auto observe
        = [this](void (WallpaperApp::*reaction)()) { return whileAlive(weak_from_this(), reaction); };
    if (std::optional<std::string> identifier = m_platform.bundle().bundleIdentifier()) {
        m_platform.distributedNotificationCenter().addObserver(
            quitNote(), *identifier, whileAlive(weak_from_this(), &WallpaperApp::newerCopyStarted));
    }

    platform::NotificationCenter& workspace = m_platform.workspaceNotificationCenter();
    workspace.addObserver(platform::Notification::willSleep, observe(&WallpaperApp::sleepDisplay));
    workspace.addObserver(platform::Notification::screensDidSleep, observe(&WallpaperApp::sleepDisplay));
    workspace.addObserver(platform::Notification::didWake, observe(&WallpaperApp::wakeDisplay));
    workspace.addObserver(platform::Notification::screensDidWake, observe(&WallpaperApp::wakeDisplay));
    workspace.addObserver(
        platform::Notification::sessionDidResignActive, observe(&WallpaperApp::resignSession));
    workspace.addObserver(
        platform::Notification::sessionDidBecomeActive, observe(&WallpaperApp::activateSession));

    platform::NotificationCenter& local = m_platform.defaultNotificationCenter();
    local.addObserver(platform::Notification::screenParametersChanged, observe(&WallpaperApp::resizeDisplay));
    local.addObserver(platform::Notification::powerStateChanged, observe(&WallpaperApp::refreshRate));
    local.addObserver(platform::Notification::thermalStateChanged, observe(&WallpaperApp::refreshRate));

    observeDisplay();

    window->orderFrontRegardless();
    appliedRate.reset();
    loadEntryPage();

    // A wallpaper in front of the user's work says so, once, before any welcome; that notice
    // comes at login too.
    const bool inFront = !window->canLieBelowWindows();
    if (atLogin && !inFront)
        return;
    m_platform.runLoop().dispatchAfter(kWelcomeDelaySeconds, [self = shared_from_this(), inFront] {
        self->trayShowsTheIcon();
        if (inFront)
            self->tellItCannotLieBelow();
        if (!self->atLogin)
            self->tellItIsOn(false);
    });
}

bool WallpaperApp::applicationShouldHandleReopen(bool)
{
    log("reopened");
    if (window)
        window->orderFrontRegardless();
    refreshRate();
    tellItIsOn(true);
    return true;
}

void WallpaperApp::observeDisplay()
{
    platform::RunLoop& runLoop = m_platform.runLoop();
    powerTimer = runLoop.scheduleTimer(kPowerTimerSeconds, true,
        [&runLoop, refresh = whileAlive(weak_from_this(), &WallpaperApp::refreshRate)] {
            runLoop.dispatchAsync(refresh);
        });
}

void WallpaperApp::loadEntryPage()
{
    if (sceneIsGone())
        return; // the bundled scene is loading instead
    // A load lets a held page run; the governor holds it again once the load has finished.
    m_pageHeld = false;
    m_refusedThisPage.clear();
    applySound();
    if (scene.page)
        viewer->loadRequest({ *scene.page, 60.0 });
    else
        viewer->loadRequest({ app::wallpaperEntryURL(cameraView, scene.name), 60.0 });
}

void WallpaperApp::performMenuAction(const platform::MenuEntry& sender)
{
    switch (sender.action) {
    case platform::MenuAction::peek:
        return peek();
    case platform::MenuAction::togglePause:
        return togglePause();
    case platform::MenuAction::reload:
        return reload();
    case platform::MenuAction::toggleLogin:
        return toggleLogin();
    case platform::MenuAction::toggleUpdates:
        return toggleUpdates();
    case platform::MenuAction::quit:
        return quit();
    case platform::MenuAction::pickView:
        return pickView(sender);
    case platform::MenuAction::pickScene:
        return pickScene(sender);
    case platform::MenuAction::toggleAboveDesktopIcons:
        return toggleAboveDesktopIcons();
    case platform::MenuAction::toggleSound:
        return toggleSound();
    case platform::MenuAction::checkForUpdates:
        return updater->checkForUpdates();
    case platform::MenuAction::none:
        return;
    }
}

int runWallpaperApp(platform::Platform& platform)
{
    std::shared_ptr<WallpaperApp> app = WallpaperApp::make(platform);
    platform.application().setActivationPolicyAccessory();
    platform.setDelegate(app.get());
    platform.application().setDelegate(app.get());
    platform.application().run();
    platform.application().setDelegate(nullptr);
    platform.setDelegate(nullptr);
    return app->exitStatus;
}

} // namespace vesko
