// The frame-rate governor's rules, as plain functions of what it read: the base rate from the
// machine's power and thermal state, the target rate, and the log line that announces it.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>

namespace vesko {

inline constexpr int kFullRate = 60;
inline constexpr int kSavingRate = 30;
inline constexpr int kStoppedRate = 0;

// 30 with low-power mode on, on battery, or with a serious or critical thermal state; 60
// otherwise. `thermal` is read only when neither low-power mode nor the battery decided; none
// stands for "not read" and then counts for nothing.
int baseRate(bool lowPowerMode, bool onBattery, std::optional<platform::ThermalState> thermal);

// Whether the thermal state can still change the base rate once these two are known.
inline bool thermalStateDecides(bool lowPowerMode, bool onBattery)
{
    return !lowPowerMode && !onBattery;
}

// 0 while the user paused or the wallpaper cannot be seen; the base rate otherwise.
int targetRate(int base, bool userPaused, bool onScreen);

// "rate N", then " (paused in menu)" and " (not on screen)" where each applies, in that order.
std::string rateLine(int target, bool userPaused, bool onScreen);

// The page script that hands the page its rate.
std::string rateScript(int target);

} // namespace vesko
