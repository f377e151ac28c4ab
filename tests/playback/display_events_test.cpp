// Sleep, wake, session, occlusion and screen changes, and the periodic tick: each records what
// changed and lets the governor decide.
#include "app/wallpaper_app.h"
#include "platform/sim/sim_platform.h"
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vesko::testing::runScenario;
using Lines = std::vector<std::string>;

constexpr const char* kLoaded = "launch\nadvance 1\npage finished\n";
constexpr const char* kRate60 = "js: window.__wallpaperSetRate?.(60)";

// The rates logged after the page's first one.
Lines ratesAfterLoad(const vesko::testing::ScenarioRun& run)
{
    return run.after(kRate60).of("log");
}

TEST(SleepAndWake, TheLastOfTheFourNotificationsDecides)
{
    struct Case {
        const char* events;
        Lines rates;
    };
    const Case cases[] = {
        { "post screens-sleep", { "rate 0 (not on screen)" } },
        { "post will-sleep", { "rate 0 (not on screen)" } },
        { "post screens-sleep\npost screens-wake", { "rate 0 (not on screen)", "rate 60" } },
        { "post will-sleep\npost did-wake", { "rate 0 (not on screen)", "rate 60" } },
        // Machine and display notifications share one flag: a display wake ends a machine sleep.
        { "post will-sleep\npost screens-wake", { "rate 0 (not on screen)", "rate 60" } },
        { "post will-sleep\npost screens-sleep\npost screens-wake", { "rate 0 (not on screen)", "rate 60" } },
        { "post did-wake\npost screens-sleep", { "rate 0 (not on screen)" } },
        { "post screens-wake\npost did-wake", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        auto run = runScenario(std::string(kLoaded) + c.events + "\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(ratesAfterLoad(run), c.rates);
    }
}

TEST(SessionSwitch, StopsWhileAwayAndResumesOnReturn)
{
    auto run = runScenario(std::string("set lowpower on\n") + "launch\nadvance 1\npage finished\n"
        + "post session-resign\npost session-active\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.after("js: window.__wallpaperSetRate?.(30)").lines,
        (Lines { "log: rate 0 (not on screen)", "js: window.__wallpaperSetRate?.(0)", "view: muted",
            "view: throttled", "log: rate 30", "js: window.__wallpaperSetRate?.(30)", "view: sound on",
            "view: running" }));
}

TEST(Occlusion, CoveredWindowStopsAndUncoveredResumes)
{
    auto run = runScenario(std::string(kLoaded) + R"(
        set visible off
        occlusion
        set visible on
        occlusion
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ratesAfterLoad(run), (Lines { "rate 0 (not on screen)", "rate 60" }));
}

TEST(ScreenChange, RefitsTheWindowToTheNewFirstScreenThenReevaluates)
{
    auto run = runScenario(std::string(kLoaded) + R"(
        set screens 0,0,2560,1440 2560,0,1920,1080
        set lowpower on
        post screen-parameters
        set screens -1920,0,1920,1080 0,0,2560,1440
        post screen-parameters
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    // The full frame of the first screen, whatever changed; the view follows by itself.
    EXPECT_EQ(run.after(kRate60).lines,
        (Lines { "window: frame 0,0,2560,1440", "log: rate 30", "js: window.__wallpaperSetRate?.(30)",
            "window: frame -1920,0,1920,1080" }));
}

TEST(ScreenChange, WithoutScreensTheFrameStaysAndTheGovernorStillRuns)
{
    auto run = runScenario(std::string(kLoaded) + R"(
        set screens none
        set power battery
        post screen-parameters
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.after(kRate60).lines, (Lines { "log: rate 30", "js: window.__wallpaperSetRate?.(30)" }));
}

TEST(PeriodicTick, CostsNothingWhenNothingChanged)
{
    struct Case {
        const char* state;
    };
    // Awake, paused, and asleep: the timer keeps running, and each tick is silent.
    const Case cases[] = { { "" }, { "menu choose \"Pause Wallpaper\"" }, { "post screens-sleep" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // "show missing" changes nothing; its line marks where the ticks begin.
        auto run = runScenario(std::string(kLoaded) + c.state + "\nshow missing\nadvance 120\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.after("missing: 0").lines, Lines {});
    }
}

TEST(PeriodicTick, DoesNothingOnceTheApplicationObjectIsGone)
{
    vesko::platform::sim::SimPlatform platform;
    std::shared_ptr<vesko::WallpaperApp> app = vesko::WallpaperApp::make(platform);
    platform.application().setDelegate(app.get());
    ASSERT_TRUE(platform.launch());
    platform.advance(1); // the welcome notice held the object until it had run
    std::weak_ptr<vesko::WallpaperApp> watch = app;
    platform.application().setDelegate(nullptr);
    app.reset();
    EXPECT_TRUE(watch.expired()); // the timer holds it only weakly

    std::size_t traced = platform.records().size();
    platform.world().power = vesko::platform::sim::PowerSource::battery;
    platform.advance(60);
    for (std::size_t i = traced; i < platform.records().size(); ++i)
        EXPECT_FALSE(vesko::platform::sim::isTraceKind(platform.records()[i].kind))
            << platform.records()[i].line();
}

} // namespace
