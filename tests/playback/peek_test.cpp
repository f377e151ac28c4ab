// The peek: the wallpaper lifted above ordinary windows for four seconds after the latest
// "Show Wallpaper", then put back at its resting level.
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vesko::testing::runScenario;
using Lines = std::vector<std::string>;

constexpr const char* kLoaded = "launch\nadvance 1\npage finished\n";
constexpr const char* kPeek = "menu choose \"Show Wallpaper\"\n";
constexpr const char* kLifted = "level 3";
constexpr const char* kResting = "level -2147483604"; // one below the desktop icons

TEST(Peek, LiftsAtOnceAndRestsFourSecondsAfterTheLatestPeek)
{
    struct Case {
        const char* after; // what follows the first peek
        Lines window; // the window's lines from the first peek on
    };
    const Case cases[] = {
        { "", { kLifted, "front" } },
        { "advance 3.9", { kLifted, "front" } },
        { "advance 4", { kLifted, "front", kResting, "front" } },
        // A second peek 3 s later keeps it lifted until 7 s after the first, and it comes down once.
        { "advance 3\nmenu choose \"Show Wallpaper\"\nadvance 3.9", { kLifted, "front", kLifted, "front" } },
        { "advance 3\nmenu choose \"Show Wallpaper\"\nadvance 4",
            { kLifted, "front", kLifted, "front", kResting, "front" } },
        { "advance 3\nmenu choose \"Show Wallpaper\"\nadvance 60",
            { kLifted, "front", kLifted, "front", kResting, "front" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        auto run = runScenario(std::string(kLoaded) + kPeek + c.after + "\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.after("js: window.__wallpaperSetRate?.(60)").of("window"), c.window);
    }
}

TEST(Peek, WhilePausedLiftsTheWindowButSendsNoRate)
{
    auto run
        = runScenario(std::string("set default wallpaperPaused true\n") + kLoaded + kPeek + "advance 4\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.after("js: window.__wallpaperSetRate?.(0)").lines,
        (Lines { "view: throttled", "window: level 3", "window: front", "window: level -2147483604",
            "window: front" }));
}

TEST(Peek, CoveredWallpaperGetsTheBaseRateWhileLiftedAndZeroWhenCoveredAgain)
{
    // The governor runs as the window is lifted and as it comes down, with the occlusion state
    // the platform reports at that moment.
    auto run = runScenario(std::string("set lowpower on\n") + kLoaded + R"(
        set visible off
        occlusion
        set visible on
        menu choose "Show Wallpaper"
        advance 3
        set visible off
        advance 1
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.after("js: window.__wallpaperSetRate?.(0)").lines,
        (Lines { "view: muted", "view: throttled", "window: level 3", "window: front", "log: rate 30",
            "js: window.__wallpaperSetRate?.(30)", "view: sound on", "view: running",
            "window: level -2147483604", "window: front", "log: rate 0 (not on screen)",
            "js: window.__wallpaperSetRate?.(0)", "view: muted", "view: throttled" }));
}

} // namespace
