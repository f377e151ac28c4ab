// The frame-rate governor: every event that can change what the page should do ends here.

#include "app/wallpaper_app.h"

#include <string>

namespace vesko {

namespace {

    constexpr int kFullRate = 60;
    constexpr int kSavingRate = 30;

    // No snapshot, or one that names no type, counts as mains: machines without a battery
    // are the ones that report nothing.
    bool onBattery(const platform::PowerSources& sources)
    {
        std::optional<std::string> type = sources.providingPowerSourceType();
        return type && *type == "Battery Power";
    }

    int baseRate(const platform::PowerSources& sources, const platform::ProcessInfo& info)
    {
        // The power source is read at every evaluation; the thermal state only when neither
        // low-power mode nor the battery has decided already.
        const bool battery = onBattery(sources);
        if (info.isLowPowerModeEnabled() || battery)
            return kSavingRate;
        platform::ThermalState thermal = info.thermalState();
        if (thermal == platform::ThermalState::serious || thermal == platform::ThermalState::critical)
            return kSavingRate;
        return kFullRate;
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

    int base = baseRate(m_platform.powerSources(), m_platform.processInfo());
    bool visible = onScreen();
    int target = userPaused || !visible ? 0 : base;

    if (!appliedRate || *appliedRate != target) {
        std::string line = "rate " + std::to_string(target);
        if (userPaused)
            line += " (paused in menu)";
        if (!visible)
            line += " (not on screen)";
        log(line);
        appliedRate = target;
        viewer->evaluateJavaScript("window.__wallpaperSetRate?.(" + std::to_string(target) + ")");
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
