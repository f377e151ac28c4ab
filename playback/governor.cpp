// The frame-rate governor: every event that can change what the page should do ends here. The
// rules themselves are in rate_rules.h; this reads their inputs in the order that keeps the
// platform queries to what the answer needs.

#include "app/wallpaper_app.h"
#include "log/log.h"
#include "playback/rate_rules.h"

#include <cmath>

#include <string>

namespace vesko {

namespace {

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

bool WallpaperApp::onScreen() const
{
    return !screenSleeping && sessionActive && window && window->occlusionStateVisible();
}

void WallpaperApp::refreshRate()
{
    if (!viewer)
        return;

    int base = readBaseRate(m_platform.powerSources(), m_platform.processInfo());
    bool visible = onScreen();
    int target = targetRate(base, userPaused, visible);
    m_rateStopped = target == 0;

    if (!appliedRate || *appliedRate != target) {
        log(rateLine(target, userPaused, visible));
        appliedRate = target;
        viewer->evaluateJavaScript(rateScript(target));
        // A page may ignore the rate, or hear it and go on with workers, media or timers: at 0
        // it is held still and silent all the same, once it has heard the rate.
        applySound();
        if (const bool hold = target == 0; hold != m_pageHeld) {
            m_pageHeld = hold;
            viewer->setThrottled(hold);
        }
    }

    // The pause does not hold a recovery reload back: only whether the page can be seen does.
    // The recovery step takes the answer the rate was decided on, so that one evaluation never
    // both calls the wallpaper hidden and reloads it as seen.
    const double uptime = m_platform.processInfo().systemUptime();
    if (recovery.consume(visible, uptime)) {
        log("reloading after the page stopped");
        appliedRate.reset();
        loadEntryPage();
    } else if (std::optional<double> until = recovery.heldBackUntil(visible, uptime);
               until && recovery.heldBackToldFor != recovery.windowBegan()) {
        // Without its page the wallpaper shows only its colour until then; say so, once.
        recovery.heldBackToldFor = recovery.windowBegan();
        platform::LocalTime at = m_platform.now();
        at.secondsSinceEpoch += static_cast<std::int64_t>(std::ceil(*until - uptime));
        log("reloads are held back until " + logTimestamp(at) + ": "
            + std::to_string(RecoveryPolicy::kReloadsPerWindow) + " were made within 10 minutes");
    }
}

} // namespace vesko
