#include "playback/governor.h"

#include "log/log.h"
#include "platform/value_read.h"
#include "playback/rate_rules.h"
#include "util/weak_self.h"

#include <cmath>
#include <string>

namespace vesko::playback {

namespace {

    constexpr double kPowerTimerSeconds = 15.0;

    // No snapshot, or one that names no type, counts as mains: machines without a battery
    // are the ones that report nothing.
    bool onBattery(const platform::PowerSources& sources)
    {
        std::optional<std::string> type = sources.providingPowerSourceType();
        return type && *type == "Battery Power";
    }

    int readBaseRate(const platform::PowerSources& sources, const platform::ProcessInfo& info)
    {
        // The power source is read at every evaluation; the thermal state only when neither
        // low-power mode nor the battery has decided already.
        const bool battery = onBattery(sources);
        const bool lowPower = info.isLowPowerModeEnabled();
        std::optional<platform::ThermalState> thermal;
        if (thermalStateDecides(lowPower, battery))
            thermal = info.thermalState();
        return baseRate(lowPower, battery, thermal);
    }

} // namespace

std::shared_ptr<Governor> Governor::make(platform::Platform& platform, Page page)
{
    return std::shared_ptr<Governor>(new Governor(platform, std::move(page)));
}

Governor::Governor(platform::Platform& platform, Page page)
    : m_platform(platform)
    , m_page(std::move(page))
    , userPaused(platform::valueAs<bool>(platform.defaults().object("wallpaperPaused")).value_or(false))
{
}

Governor::~Governor() = default;

void Governor::observeDisplay()
{
    platform::RunLoop& runLoop = m_platform.runLoop();
    powerTimer = runLoop.scheduleTimer(
        kPowerTimerSeconds, true, [&runLoop, refresh = whileAlive(weak_from_this(), &Governor::refreshRate)] {
            runLoop.dispatchAsync(refresh);
        });
}

void Governor::setView(std::shared_ptr<platform::WebView> view)
{
    m_viewer = std::move(view);
    m_pageMuted = false;
    m_pageHeld = false;
}

bool Governor::onScreen() const
{
    return !screenSleeping && sessionActive && m_window && m_window->occlusionStateVisible();
}

void Governor::refreshRate()
{
    if (!m_viewer)
        return;

    int base = readBaseRate(m_platform.powerSources(), m_platform.processInfo());
    bool visible = onScreen();
    int target = targetRate(base, userPaused, visible);
    m_rateStopped = target == 0;

    if (!appliedRate || *appliedRate != target) {
        log(m_platform, rateLine(target, userPaused, visible));
        appliedRate = target;
        m_viewer->evaluateJavaScript(rateScript(target));
        // A page may ignore the rate, or hear it and go on with workers, media or timers: at 0
        // it is held still and silent all the same, once it has heard the rate.
        applySound();
        if (const bool hold = target == 0; hold != m_pageHeld) {
            m_pageHeld = hold;
            m_viewer->setThrottled(hold);
        }
    }
    // The pause does not hold a recovery reload back: only whether the page can be seen does.
    recoverPage(visible);
}

void Governor::recoverPage(bool visible)
{
    const double uptime = m_platform.processInfo().systemUptime();
    if (recovery.consume(visible, uptime)) {
        log(m_platform, "reloading after the page stopped");
        appliedRate.reset();
        m_page.reload();
    } else if (std::optional<double> until = recovery.heldBackUntil(visible, uptime);
               until && recovery.heldBackToldFor != recovery.windowBegan()) {
        // Without its page the wallpaper shows only its colour until then; say so, once.
        recovery.heldBackToldFor = recovery.windowBegan();
        platform::LocalTime at = m_platform.now();
        at.secondsSinceEpoch += static_cast<std::int64_t>(std::ceil(*until - uptime));
        log(m_platform,
            "reloads are held back until " + logTimestamp(at) + ": "
                + std::to_string(RecoveryPolicy::kReloadsPerWindow) + " were made within 10 minutes");
    }
}

void Governor::pageWillLoad()
{
    m_pageHeld = false;
    applySound();
}

void Governor::togglePause()
{
    userPaused = !userPaused;
    m_platform.defaults().setBool("wallpaperPaused", userPaused);
    refreshRate();
}

void Governor::sleepDisplay()
{
    screenSleeping = true;
    refreshRate();
}

void Governor::wakeDisplay()
{
    screenSleeping = false;
    refreshRate();
}

void Governor::resignSession()
{
    sessionActive = false;
    refreshRate();
}

void Governor::activateSession()
{
    sessionActive = true;
    refreshRate();
}

void Governor::pageProcessEnded()
{
    // The reload is carried out once the page can be seen and the budget allows it.
    if (recovery.request(m_platform.processInfo().systemUptime()))
        refreshRate();
}

void Governor::userReloaded()
{
    // This load replaces any reload still owed, and the user's reload restores the full budget.
    recovery.reset();
    appliedRate.reset();
}

void Governor::applySound()
{
    // The pause is read afresh, so that a page loading while paused stays silent as well.
    const bool muted = !m_page.soundWanted() || userPaused || m_rateStopped;
    if (!m_viewer || muted == m_pageMuted)
        return;
    m_pageMuted = muted;
    m_viewer->setMuted(muted);
}

} // namespace vesko::playback
