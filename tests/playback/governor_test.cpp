// The frame-rate governor: which rate the page is asked for, the line it logs, and when it
// stays silent.
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vesko::testing::runScenario;
using Lines = std::vector<std::string>;

// A launched wallpaper whose welcome notice has been answered and whose page has loaded.
constexpr const char* kLoaded = "launch\nadvance 1\npage finished\n";

TEST(GovernorBaseRate, FollowsLowPowerModePowerSourceAndThermalState)
{
    struct Case {
        const char* lowPower;
        const char* power;
        const char* thermal;
        int rate;
    };
    const Case cases[] = {
        { "off", "ac", "nominal", 60 },
        { "off", "ac", "fair", 60 },
        { "off", "ac", "serious", 30 },
        { "off", "ac", "critical", 30 },
        { "on", "ac", "nominal", 30 },
        { "on", "battery", "critical", 30 },
        { "off", "battery", "nominal", 30 },
        { "off", "battery", "fair", 30 },
        // Only "Battery Power" counts as battery; no snapshot, or one without a type, counts as mains.
        { "off", "ups", "nominal", 60 },
        { "off", "ups", "serious", 30 },
        { "off", "none", "nominal", 60 },
        { "off", "untyped", "fair", 60 },
    };
    for (const Case& c : cases) {
        // The world is set before the launch, so the first rate the page gets already follows from
        // it.
        std::string world = std::string("set lowpower ") + c.lowPower + "\nset power " + c.power
            + "\nset thermal " + c.thermal + "\n";
        SCOPED_TRACE(world);
        auto run = runScenario(world + kLoaded);
        ASSERT_EQ(run.status, 0) << run.errors;
        const std::string rate = std::to_string(c.rate);
        EXPECT_EQ(run.last("log"), "rate " + rate);
        // Comparing the whole list also proves that the launch and the second before the load sent
        // no script: the one rate goes out when the page finishes loading.
        EXPECT_EQ(run.of("js"), (Lines { "window.__wallpaperSetRate?.(" + rate + ")" }));
    }
}

TEST(GovernorLogLine, EndingsTellThePauseAndThenWhetherTheWallpaperIsOnScreen)
{
    struct Case {
        const char* world;
        const char* event; // before the page finishes loading
        const char* line;
        int rate;
    };
    const Case cases[] = {
        { "", "", "rate 60", 60 },
        { "set lowpower on", "", "rate 30", 30 },
        { "set default wallpaperPaused true", "", "rate 0 (paused in menu)", 0 },
        { "set default wallpaperPaused true\nset visible off", "", "rate 0 (paused in menu) (not on screen)",
            0 },
        { "set visible off", "", "rate 0 (not on screen)", 0 },
        { "set default wallpaperPaused true", "post screens-sleep", "rate 0 (paused in menu) (not on screen)",
            0 },
        { "", "post will-sleep", "rate 0 (not on screen)", 0 },
        { "", "post session-resign", "rate 0 (not on screen)", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.world) + " / " + c.event);
        // The event falls between the launch and the finished load, so the rate sent at the load
        // must take in a change that came before the page was ready. An empty world or event only
        // leaves a blank line in the scenario.
        auto run
            = runScenario(std::string(c.world) + "\nlaunch\nadvance 1\n" + c.event + "\npage finished\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.last("log"), c.line);
        // The reasons appear in the log line alone; the script carries just the number, so a pause
        // and a hidden window look the same to the page.
        EXPECT_EQ(run.last("js"), "window.__wallpaperSetRate?.(" + std::to_string(c.rate) + ")");
    }
}

TEST(Governor, SecondCallWithNothingChangedSendsNothing)
{
    // Every way of running the governor used here finds the world as it was at the load. The last
    // step takes the clock from 1 s to 61 s after the launch, which adds the ticks at 15, 30, 45
    // and 60 s.
    auto run = runScenario(std::string(kLoaded) + R"(
        post power-state
        post thermal-state
        occlusion
        post did-wake
        post session-active
        post screen-parameters
        advance 60
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.last("log"), "rate 60");
    // This covers the run from its start, so the single line is the one sent at the load.
    EXPECT_EQ(run.of("js"), (Lines { "window.__wallpaperSetRate?.(60)" }));
}

TEST(Governor, FinishedLoadResendsTheSameRate)
{
    auto run = runScenario(std::string(kLoaded) + "page finished\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    // The trace is cut after the first line that matches, so the same line showing up again in the
    // rest is the second send. A newly loaded page knows nothing of the rate its predecessor was
    // given, which is why an unchanged rate must still go out.
    auto again = run.after("js: window.__wallpaperSetRate?.(60)");
    EXPECT_EQ(again.lines, (Lines { "log: rate 60", "js: window.__wallpaperSetRate?.(60)" }));
}

TEST(Governor, PowerAndThermalNotificationsReevaluateAtOnce)
{
    // Setting a value only changes the simulated world; the governor looks at it when something is
    // posted. Low power going off and the heat going critical are therefore seen together by the
    // second post, and no rate 60 shows up between them.
    auto run = runScenario(std::string(kLoaded) + R"(
        set lowpower on
        post power-state
        set lowpower off
        set thermal critical
        post power-state
        set thermal fair
        post thermal-state
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    // Low-power mode and then the heat hold 30; the second change sends nothing new.
    EXPECT_EQ(run.after("js: window.__wallpaperSetRate?.(60)").lines,
        (Lines { "log: rate 30", "js: window.__wallpaperSetRate?.(30)", "log: rate 60",
            "js: window.__wallpaperSetRate?.(60)" }));
}

TEST(Governor, SwitchToBatteryIsPickedUpByTheNextTick)
{
    // The timer runs every 15 s from the launch; a switch of power source posts nothing.
    struct Case {
        const char* wait;
        bool dropped;
    };
    // The load leaves the clock at 1 s. Waiting 13.9 s ends at 14.9 s, just short of the first
    // tick, while 14 s reaches it at 15 s.
    const Case cases[] = { { "advance 13.9", false }, { "advance 14", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        auto run = runScenario(std::string(kLoaded) + "set power battery\n" + c.wait + "\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        auto later = run.after("js: window.__wallpaperSetRate?.(60)");
        EXPECT_EQ(later.lines,
            c.dropped ? (Lines { "log: rate 30", "js: window.__wallpaperSetRate?.(30)" }) : Lines {});
    }
}

} // namespace
