// The frame-rate governor: every event that can change what the page should do ends here. The
// rules themselves are in rate_rules.h; this reads their inputs in the order that keeps the
// platform queries to what the answer needs.

#include "app/wallpaper_app.h"
#include "playback/rate_rules.h"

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

    if (!appliedRate || *appliedRate != target) {
        log(rateLine(target, userPaused, visible));
        appliedRate = target;
        viewer->evaluateJavaScript(rateScript(target));
    }

    // The pause does not hold a recovery reload back: only whether the page can be seen does.
    // The recovery step takes the answer the rate was decided on, so that one evaluation never
    // both calls the wallpaper hidden and reloads it as seen.
    if (recovery.consume(visible, m_platform.processInfo().systemUptime())) {
        log("reloading after the page stopped");
        appliedRate.reset();
        loadEntryPage();
    }
}

} // namespace vesko
