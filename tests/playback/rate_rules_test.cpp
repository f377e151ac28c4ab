// The governor's rules as tables: base rate, target rate and the line that announces a rate.
#include "playback/rate_rules.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using vesko::platform::ThermalState;

TEST(RateRules, BaseRateFromLowPowerModeBatteryAndThermalState)
{
    struct Case {
        bool lowPower;
        bool battery;
        // Empty stands for a state that was not read: low-power mode or the battery already
        // settles the rate at 30, whatever the heat.
        std::optional<ThermalState> thermal;
        int rate;
    };
    const Case cases[] = {
        { false, false, ThermalState::nominal, 60 },
        { false, false, ThermalState::fair, 60 },
        { false, false, ThermalState::serious, 30 },
        { false, false, ThermalState::critical, 30 },
        { true, false, std::nullopt, 30 },
        { false, true, std::nullopt, 30 },
        { true, true, std::nullopt, 30 },
        // A thermal state handed in where it no longer decides changes nothing.
        { true, false, ThermalState::nominal, 30 },
        { false, true, ThermalState::critical, 30 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lowPower " << c.lowPower << " battery " << c.battery);
        EXPECT_EQ(vesko::baseRate(c.lowPower, c.battery, c.thermal), c.rate);
    }
    // The thermal state matters only when neither of the other two holds, so a caller can ask this
    // first and pass no state otherwise.
    EXPECT_TRUE(vesko::thermalStateDecides(false, false));
    EXPECT_FALSE(vesko::thermalStateDecides(true, false));
    EXPECT_FALSE(vesko::thermalStateDecides(false, true));
}

TEST(RateRules, TargetRateAndItsLine)
{
    struct Case {
        int base;
        bool paused;
        bool onScreen;
        int target;
        const char* line;
    };
    const Case cases[] = {
        { 60, false, true, 60, "rate 60" },
        { 30, false, true, 30, "rate 30" },
        { 60, true, true, 0, "rate 0 (paused in menu)" },
        { 30, true, false, 0, "rate 0 (paused in menu) (not on screen)" },
        { 60, false, false, 0, "rate 0 (not on screen)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A pause or a hidden window forces the target to 0 whatever the base; otherwise the base
        // passes through unchanged. The line needs both flags as well, since 0 alone does not tell
        // which of them caused it.
        int target = vesko::targetRate(c.base, c.paused, c.onScreen);
        EXPECT_EQ(target, c.target);
        EXPECT_EQ(vesko::rateLine(target, c.paused, c.onScreen), c.line);
    }
    // The optional call in the script does nothing on a page that has not defined the function,
    // where a plain call would throw.
    EXPECT_EQ(vesko::rateScript(30), "window.__wallpaperSetRate?.(30)");
}

} // namespace
