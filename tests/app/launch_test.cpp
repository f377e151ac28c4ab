// The launch sequence and a second open of the running application, end to end on the
// simulated platform.
#include "app/wallpaper_app.h"
#include "platform/sim/sim_platform.h"
#include "tests/support/notice_texts.h"
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vesko::testing::runScenario;
using Lines = std::vector<std::string>;

// What a launch logs in a world with nothing set, without the "log: " mark. Tests compare it
// whole, so a new or reordered field has to be entered here and in the cases that spell the line
// out.
constexpr const char* kDefaultLaunchLine
    = "launch 1.4 from /Applications/Demo.app view shot paused false login false";

TEST(LaunchLine, NamesVersionPathViewPauseAndLogin)
{
    struct Case {
        const char* world;
        const char* line;
    };
    const Case cases[] = {
        { "", kDefaultLaunchLine },
        // A missing short version leaves its field empty: two blanks after "launch".
        { "set version none", "launch  from /Applications/Demo.app view shot paused false login false" },
        { "set version 2.0.1\nset bundle-path \"/Users/u/My Dunes.app\"",
            "launch 2.0.1 from /Users/u/My Dunes.app view shot paused false login false" },
        { "set default wallpaperView \"wide shot\"\nset default wallpaperPaused true",
            "launch 1.4 from /Applications/Demo.app view wide shot paused true login false" },
        { "set login-event on", "launch 1.4 from /Applications/Demo.app view shot paused false login true" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        auto run = runScenario(std::string(c.world) + "\nlaunch\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        ASSERT_FALSE(run.lines.empty());
        // run.lines holds output of every kind, each line marked with its kind, while
        // run.of("log") gives the log lines without the mark. Taking the front of run.lines
        // therefore also proves that nothing is recorded ahead of the launch line.
        EXPECT_EQ(run.lines.front(), std::string("log: ") + c.line);
    }
}

TEST(LaunchLine, ADisplayNameThatCannotNameTheLogIsSaidSoAfterIt)
{
    auto run = runScenario("set display-name \"../../Escaped\"\nlaunch\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    Lines logged = run.of("log");
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[0], kDefaultLaunchLine);
    EXPECT_EQ(logged[1], "the display name \"../../Escaped\" cannot name a file; the log is Vesko.log");

    // A leading slash or an inner dot does not rule a name out, so none of these may bring the
    // extra line.
    for (const char* ordinary : { "Demo", "/Demo", "A.B" }) {
        auto plain = runScenario(std::string("set display-name \"") + ordinary + "\"\nlaunch\n");
        for (const std::string& line : plain.of("log"))
            EXPECT_FALSE(line.starts_with("the display name")) << ordinary;
    }
}

TEST(LaunchAtLogin, DecidedByTheLoginEventOrAnUptimeUnderThreeMinutes)
{
    struct Case {
        bool loginEvent;
        const char* uptime;
        bool atLogin;
    };
    // The limit is strict: 179.9 still counts as a login launch and 180.0 no longer does. A login
    // event decides alone, as the row with uptime 5000 shows.
    const Case cases[] = {
        { false, "179.9", true },
        { false, "180.0", false },
        { false, "180.1", false },
        { false, "0", true },
        { true, "5000", true },
        { true, "179.9", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("login event ") + (c.loginEvent ? "on" : "off") + ", uptime " + c.uptime);
        auto run = runScenario(std::string("set login-event ") + (c.loginEvent ? "on" : "off")
            + "\nset uptime " + c.uptime + "\nlaunch\nadvance 5\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        std::string field = c.atLogin ? " login true" : " login false";
        EXPECT_TRUE(run.of("log").front().ends_with(field)) << run.of("log").front();
        // Only a launch that is not a login launch shows the welcome notice.
        EXPECT_EQ(run.of("alert").size(), c.atLogin ? 0u : 1u);
    }
}

TEST(LaunchWithoutScreens, EndsRightAfterTheLaunchLineAndTheSingleCopyStep)
{
    // The other copy is there so that the copy step leaves a trace. Time moves on so that work put
    // off until after the launch would show up behind "terminate".
    auto run = runScenario(R"(
        set screens none
        set copy 512 /Applications/A.app
        launch
        advance 10
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    // No window, view, status item, load, notice, rate, or forced termination after the end.
    EXPECT_EQ(run.lines,
        (Lines { std::string("log: ") + kDefaultLaunchLine,
            "log: closing 1 other running copies: 512 /Applications/A.app",
            "post: app.vesko.wallpaper.newer-copy object=app.vesko.demo pid=100", "terminate" }));
}

TEST(LaunchWindow, CoversOnlyTheFirstScreenAndTheViewFillsIt)
{
    // The first screen starts away from the origin to tell two coordinate systems apart: the
    // window is placed at 100,50, while the view starts at 0,0 inside it with the same 1280 by
    // 800. The second screen differs in origin and size, so using it would change both lines.
    auto run = runScenario(R"(
        set screens 100,50,1280,800 0,0,1920,1080
        launch
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.of("window"), (Lines { "create 100,50,1280,800", "level -2147483604", "front" }));
    EXPECT_EQ(run.of("view"), (Lines { "create 0,0,1280,800" }));
    EXPECT_EQ(run.of("load"), (Lines { "nimbrel://app/ovix/index.html?app=1&view=shot cache=0 timeout=60" }));
    // The page gets its first rate from the governor once it has loaded, not from the launch.
    EXPECT_TRUE(run.of("js").empty());
}

TEST(LaunchView, StoredViewGoesIntoTheEntryUrlAndOnlyAnAbsentOneGivesShot)
{
    struct Case {
        const char* world;
        const char* view; // as it stands in the launch line
        const char* query; // the view item of the entry URL
    };
    // An empty stored text is a value, not an absence: it gives "view=" in the URL and two blanks
    // after "view" in the log. The blank in "wide shot" stays in the log and becomes %20 in the
    // URL.
    const Case cases[] = {
        { "unset default wallpaperView", "shot", "view=shot" },
        { "set default wallpaperView \"\"", "", "view=" },
        { "set default wallpaperView \"wide shot\"", "wide shot", "view=wide%20shot" },
        // A value of another type is no camera view.
        { "set default wallpaperView true", "shot", "view=shot" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        auto run = runScenario(std::string(c.world) + "\nlaunch\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.of("log").front(),
            std::string("launch 1.4 from /Applications/Demo.app view ") + c.view
                + " paused false login false");
        EXPECT_EQ(run.of("load"),
            (Lines {
                std::string("nimbrel://app/ovix/index.html?app=1&") + c.query + " cache=0 timeout=60" }));
    }
}

TEST(LaunchDefaults, ValuesOfTheWrongTypeReadAsAbsent)
{
    // Each key shows its absence in its own way: the launch line falls back to "shot" and "paused
    // false", the one alert shows that skipOnNote was not taken as true, and the rate of 60 that
    // the wallpaper is not paused.
    auto run = runScenario(R"(
        set default wallpaperView true
        set default wallpaperPaused yes
        set default skipOnNote yes
        launch
        advance 1
        page finished
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.of("log").front(), kDefaultLaunchLine);
    EXPECT_EQ(run.of("alert").size(), 1u);
    EXPECT_EQ(run.last("log"), "rate 60");
}

TEST(Reopen, LogsFrontsReevaluatesAndSaysItIsAlreadyOnEvenWhenTheNoticeIsSkipped)
{
    // The change to battery power brings no rate by itself, so the drop from 60 to 30 has to come
    // from the reopen.
    auto run = runScenario(R"(
        set default skipOnNote true
        launch
        advance 1
        page finished
        set power battery
        reopen
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    // Cutting the trace at the rate sent after loading leaves the launch out, so the rest can be
    // compared whole, order included.
    auto reopened = run.after("js: window.__wallpaperSetRate?.(60)");
    EXPECT_EQ(reopened.lines,
        (Lines { "log: reopened", "window: front", "log: rate 30", "js: window.__wallpaperSetRate?.(30)",
            "activate", "alert: " + vesko::testing::kAgainNotice, "answer: OK" }));
}

TEST(Reopen, AnswersThatItHandledTheOpen)
{
    vesko::platform::sim::SimPlatform platform;
    ASSERT_TRUE(platform.ready());
    // The local shared_ptr keeps the app alive through the calls below; setDelegate is handed only
    // a bare pointer.
    std::shared_ptr<vesko::WallpaperApp> app = vesko::WallpaperApp::make(platform);
    platform.application().setDelegate(app.get());
    ASSERT_TRUE(platform.launch());
    platform.world().alertAnswers.push_back({ false, true }); // a tick cannot reach a box that is not there
    EXPECT_TRUE(platform.reopen());
    // A tick that was honoured would be written to the stored defaults, which the trace lists
    // under "default".
    EXPECT_TRUE(platform.trace().lines("default").empty());
}

} // namespace
