/*
 * Turns power state, pause and visibility into one rate, then words it for the log and for the
 * page script.
 */
#include "playback/rate_rules.h"

namespace vesko {

int baseRate(bool lowPowerMode, bool onBattery, std::optional<platform::ThermalState> thermal)
{
    if (lowPowerMode || onBattery)
        return kSavingRate;
    if (thermal == platform::ThermalState::serious || thermal == platform::ThermalState::critical)
        return kSavingRate;
    return kFullRate;
}

int targetRate(int base, bool userPaused, bool onScreen)
{
    return userPaused || !onScreen ? kStoppedRate : base;
}

std::string rateLine(int target, bool userPaused, bool onScreen)
{
    std::string line = "rate " + std::to_string(target);
    if (userPaused)
        line += " (paused in menu)";
    if (!onScreen)
        line += " (not on screen)";
    return line;
}

std::string rateScript(int target)
{
    // The optional call does nothing on a page that has not defined the function; a target of 30
    // gives window.__wallpaperSetRate?.(30).
    return "window.__wallpaperSetRate?.(" + std::to_string(target) + ")";
}

} // namespace vesko
