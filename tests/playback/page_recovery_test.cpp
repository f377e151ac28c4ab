// Bringing the page back after its process is lost: at most three reloads in ten minutes, only
// while the wallpaper can be seen, and a menu reload that starts afresh.
#include "app/wallpaper_app.h"
#include "platform/sim/sim_platform.h"
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vesko::testing::runScenario;
using vesko::testing::ScenarioRun;
using Lines = std::vector<std::string>;

constexpr const char* kLoaded = "launch\nadvance 1\npage finished\n";
constexpr const char* kStopped = "log: the page's process stopped";
constexpr const char* kReloading = "log: reloading after the page stopped";
constexpr const char* kEntryUrl = "nimbrel://app/ovix/index.html?app=1&view=shot cache=0 timeout=60";
const std::string kEntryLoad = std::string("load: ") + kEntryUrl;
// A read-only command whose line marks a moment in the trace.
constexpr const char* kMark = "show missing";
constexpr const char* kMarkLine = "missing: 0";

std::size_t count(const Lines& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// The trace cut at its marks: before the first, between each two, after the last.
std::vector<Lines> segments(const ScenarioRun& run)
{
    std::vector<Lines> parts(1);
    for (const std::string& line : run.lines) {
        if (line == kMarkLine)
            parts.emplace_back();
        else
            parts.back().push_back(line);
    }
    return parts;
}

TEST(RecoveryBudget, FourthLossWaitsForNewWindow)
{
    // Losses at uptimes 1000, 1100, 1200 and 1300, each after a finished load, which refunds
    // nothing; the 15-second ticks come at 1015, ..., 1600, 1615.
    auto run = runScenario(R"(
        set uptime 1000
        launch
        page finished
        page crashed
        advance 100
        page finished
        page crashed
        advance 100
        page finished
        page crashed
        advance 100
        page finished
        show missing
        page crashed
        advance 300
        show missing
        advance 15
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<Lines> parts = segments(run);
    ASSERT_EQ(parts.size(), 3u);

    // The first three are reloaded at once, each right after its loss.
    const Lines& firstThree = parts[0];
    EXPECT_EQ(count(firstThree, kStopped), 3u);
    EXPECT_EQ(count(firstThree, kReloading), 3u);
    for (std::size_t i = 0; i < firstThree.size(); ++i) {
        if (firstThree[i] == kStopped) {
            ASSERT_LT(i + 2, firstThree.size());
            EXPECT_EQ(firstThree[i + 1], kReloading);
            EXPECT_EQ(firstThree[i + 2], kEntryLoad);
        }
    }
    // The fourth only logs, once, that reloads wait until the window is over (1600, 300 s after
    // the loss), and every tick up to 1600 (600 s after the window's first reload, not more)
    // leaves it owed; the tick at 1615 grants it.
    // The simulated clock reads 2025-01-01T00:00:00Z at the launch, at uptime 1000.
    EXPECT_EQ(parts[1],
        (Lines { kStopped,
            "log: reloads are held back until 2025-01-01T00:10:00Z: 3 were made within 10 minutes" }));
    EXPECT_EQ(parts[2], (Lines { kReloading, kEntryLoad }));
}

TEST(RecoveryBudget, FourthLossIsGrantedByAnyGovernorRunOnceTheWindowIsOver)
{
    struct Case {
        const char* at1600; // a governor run at uptime 1600: too early
        const char* at1601; // one at 1601: a new window
    };
    const Case cases[] = {
        { "occlusion", "occlusion" },
        { "post power-state", "post did-wake" },
        { "menu choose \"Show Wallpaper\"", "post session-active" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at1601);
        // Losses at 1000, 1100, 1200 and 1300; the ticks fall on 1599.5 and 1614.5.
        auto run = runScenario(std::string(R"(
            set uptime 999.5
            launch
            advance 0.5
            page crashed
            advance 100
            page crashed
            advance 100
            page crashed
            advance 100
            page crashed
            advance 300
        )") + c.at1600
            + "\n" + kMark + "\nadvance 1\n" + c.at1601 + "\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        std::vector<Lines> parts = segments(run);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(count(parts[0], kReloading), 3u);
        EXPECT_EQ(count(parts[1], kReloading), 1u);
    }
}

TEST(PageRecovery, RecoveryReloadForgetsTheRateSoTheNextRunSendsItAgain)
{
    auto run = runScenario(std::string(kLoaded) + "page crashed\npost power-state\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.after("js: window.__wallpaperSetRate?.(60)").lines,
        (Lines { kStopped, kReloading, kEntryLoad, "log: rate 60", "js: window.__wallpaperSetRate?.(60)" }));
}

TEST(PageRecovery, LossWhileHiddenReloadsOnceWhenTheWallpaperIsSeenAgain)
{
    struct Case {
        const char* hide;
        const char* reveal;
        int losses;
    };
    const Case cases[] = {
        { "post screens-sleep", "post screens-wake", 1 },
        { "post will-sleep", "post did-wake", 2 },
        { "post session-resign", "post session-active", 1 },
        { "post session-resign", "post session-active", 3 },
        { "set visible off\nocclusion", "set visible on\nocclusion", 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hide) + ", losses " + std::to_string(c.losses));
        std::string scenario = std::string(kLoaded) + c.hide + "\n";
        for (int i = 0; i < c.losses; ++i)
            scenario += "page crashed\nadvance 20\n";
        scenario += std::string(kMark) + "\n" + c.reveal + "\nadvance 60\n";
        auto run = runScenario(scenario);
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(count(run.lines, kStopped), static_cast<std::size_t>(c.losses));
        // Nothing while hidden, ticks included; one reload at the reveal, owed once however many
        // losses there were.
        auto revealed = run.after(kMarkLine);
        EXPECT_EQ(count(run.lines, kReloading), 1u);
        EXPECT_EQ(count(revealed.lines, kReloading), 1u);
        EXPECT_EQ(revealed.of("load"), (Lines { kEntryUrl }));
    }
}

TEST(MenuReload, AfterTheBudgetRanOutReloadsAtOnceAndRestoresThreeReloads)
{
    auto run = runScenario(R"(
        set default wallpaperView dunes
        launch
        advance 1
        page finished
        page crashed
        page crashed
        page crashed
        page crashed
        show missing
        menu choose "Reload Wallpaper"
        show missing
        advance 700
        show missing
        page crashed
        page crashed
        page crashed
        page crashed
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<Lines> parts = segments(run);
    ASSERT_EQ(parts.size(), 4u);
    const std::string load = "load: nimbrel://app/ovix/index.html?app=1&view=dunes cache=0 timeout=60";
    EXPECT_EQ(count(parts[0], kStopped), 4u);
    EXPECT_EQ(count(parts[0], kReloading), 3u);
    // The reload loads the current view at once; it logs nothing and sends no rate itself.
    EXPECT_EQ(parts[1], (Lines { load }));
    // It replaced the reload still owed, so no later tick makes up for the fourth loss; the
    // ticks only send the rate to the new page.
    EXPECT_EQ(count(parts[2], kReloading), 0u);
    // And the next three losses are reloaded at once again.
    EXPECT_EQ(count(parts[3], kStopped), 4u);
    EXPECT_EQ(count(parts[3], kReloading), 3u);
    EXPECT_EQ(count(parts[3], load), 3u);
}

TEST(PageRecovery, LossWhilePausedAndVisibleReloadsThenTheNewPageGetsZero)
{
    auto run = runScenario(R"(
        set default wallpaperPaused true
        launch
        advance 1
        page finished
        page crashed
        page finished
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.after("js: window.__wallpaperSetRate?.(0)").lines,
        (Lines { "view: throttled", kStopped, kReloading, kEntryLoad, "log: rate 0 (paused in menu)",
            "js: window.__wallpaperSetRate?.(0)", "view: throttled" }));
}

TEST(PageRecovery, FailedLoadWritesOneLineAndChangesNothing)
{
    struct Case {
        const char* event;
    };
    const Case cases[] = {
        { "page failed \"The network connection was lost.\"" },
        { "page failed-provisional \"The network connection was lost.\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Nothing is retried, and the rate already sent is not sent again.
        auto run = runScenario(std::string(kLoaded) + kMark + "\n" + c.event + "\nadvance 60\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(
            run.after(kMarkLine).lines, (Lines { "log: load failed: The network connection was lost." }));
    }
}

TEST(PageRecovery, APageThatStoppedAnsweringIsLoggedAndLeftToTheLossOfItsProcess)
{
    vesko::platform::sim::SimPlatform platform;
    std::shared_ptr<vesko::WallpaperApp> app = vesko::WallpaperApp::make(platform);
    platform.application().setDelegate(app.get());
    ASSERT_TRUE(platform.launch());
    std::size_t from = platform.trace().records().size();
    app->webContentProcessStoppedAnswering(15.0);
    // The port ends the process; only its loss asks for a reload.
    EXPECT_EQ(platform.trace().lines("log", from),
        Lines { "log: the page has not answered for 15 s; ending its process" });
    EXPECT_TRUE(platform.trace().lines("load", from).empty());
    EXPECT_TRUE(platform.trace().lines("js", from).empty());
}

} // namespace
