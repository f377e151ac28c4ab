// The welcome notice: shortly after a launch that is not a login launch, and on every second
// open of the running application.
#include "tests/support/notice_texts.h"
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vesko::testing::runScenario;
using Lines = std::vector<std::string>;

using vesko::testing::kAgainNotice;
using vesko::testing::kLaunchNotice;

TEST(WelcomeNotice, ComesSixTenthsOfASecondAfterTheLaunchWithItsBox)
{
    struct Case {
        const char* wait;
        bool shown;
    };
    const Case cases[] = { { "advance 0.59", false }, { "advance 0.6", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        auto run = runScenario(std::string("launch\n") + c.wait + "\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        // Taking what follows the page load drops the startup lines. The whole remainder is
        // compared, so an extra line fails either case, and at 0.59 seconds nothing at all may
        // follow. The scenario scripts no answer, yet OK is expected.
        auto launched = run.after("load: nimbrel://app/ovix/index.html?app=1&view=shot cache=0 timeout=60");
        EXPECT_EQ(launched.lines,
            c.shown ? (Lines { "activate", "alert: " + kLaunchNotice, "answer: OK" }) : Lines {});
    }
}

// The login event keeps the launch notice away, so the one alert expected here can only come from
// the reopen.
TEST(WelcomeNotice, SecondOpenFormHasNoBoxAndIgnoresTheSkip)
{
    struct Case {
        const char* skip;
    };
    const Case cases[] = { { "unset default skipOnNote" }, { "set default skipOnNote true" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip);
        auto run
            = runScenario(std::string(c.skip) + "\nset login-event on\nlaunch\nanswer ok tick\nreopen\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.of("alert"), (Lines { kAgainNotice }));
        // The script asks for a tick, but this form has no box to take it: the answer reads plain
        // "OK", not "OK ticked", and no default is written.
        EXPECT_EQ(run.of("answer"), (Lines { "OK" }));
        // The second case sets a default in its scenario and still expects none here, so these
        // lines hold what the application writes, not the scenario's own setup.
        EXPECT_TRUE(run.of("default").empty());
    }
}

TEST(WelcomeNotice, ShowMePeeksOkDoesNotAndATickSilencesLaterLaunchesWhicheverClosedIt)
{
    // A peek is two level changes, each followed by bringing the window to the front: up to 3,
    // then down again. Both halves must fit in the time the scenario advances: launching and
    // advancing 5 leaves 4.4 seconds after the notice at 0.6, and the reopen case leaves 4.
    const Lines peek { "level 3", "front", "level -2147483604", "front" };
    struct Case {
        const char* scenario;
        const char* answerLine;
        Lines window; // after the answer
        Lines stored; // the defaults written
    };
    const Case cases[] = {
        { "answer ok\nlaunch\nadvance 5", "answer: OK", {}, {} },
        { "answer show-me\nlaunch\nadvance 5", "answer: Show Me", peek, {} },
        { "answer ok tick\nlaunch\nadvance 5", "answer: OK ticked", {}, { "skipOnNote = true" } },
        { "answer show-me tick\nlaunch\nadvance 5", "answer: Show Me ticked", peek, { "skipOnNote = true" } },
        // The second-open notice peeks just the same.
        { "set login-event on\nlaunch\nanswer show-me\nreopen\nadvance 4", "answer: Show Me", peek, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        auto run = runScenario(std::string(c.scenario) + "\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        // With exactly one answer, the lines after it belong to a single notice.
        EXPECT_EQ(run.of("answer").size(), 1u);
        // Starting at the answer leaves out any window lines from the launch itself.
        EXPECT_EQ(run.after(c.answerLine).of("window"), c.window);
        EXPECT_EQ(run.of("default"), c.stored);
    }

    // The next launch that is not a login launch shows nothing.
    auto next = runScenario("set default skipOnNote true\nlaunch\nadvance 5\n");
    ASSERT_EQ(next.status, 0) << next.errors;
    EXPECT_TRUE(next.of("alert").empty());
    // The shown notice activates the application first, so a silenced one must not do that either.
    EXPECT_TRUE(next.of("activate").empty());
}

TEST(WelcomeNotice, LoginLaunchShowsNothingWhateverTheSkip)
{
    struct Case {
        const char* world;
    };
    // Either a login event or an uptime of 60 makes this a login launch, and an explicit false for
    // the skip does not bring the notice back.
    const Case cases[] = {
        { "set login-event on" },
        { "set login-event on\nset default skipOnNote false" },
        { "set uptime 60" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        auto run = runScenario(std::string(c.world) + "\nlaunch\nadvance 30\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_TRUE(run.of("alert").empty());
        EXPECT_TRUE(run.of("activate").empty());
    }
}

} // namespace

namespace {

TEST(WelcomeNotice, WithoutATrayItSaysWhereTheControlsWillBeAndLogsItOnce)
{
    const std::string informative = "It plays on your desktop, behind your windows. Its sand icon, with the "
                                    "controls to pause it or quit, appears in the tray once a panel with a "
                                    "tray runs; until then, vesko --quit in a terminal ends it.";
    const std::string noTray
        = "no tray on this desktop shows the status item; its menu appears once a panel with a tray runs";
    // The skipped notice still logs it; the second open's notice says it again, the log does not.
    for (const char* skip : { "unset default skipOnNote", "set default skipOnNote true" }) {
        SCOPED_TRACE(skip);
        // Advancing 1 second passes the 0.6 mark, so without the skip both the launch notice and
        // the reopen notice are checked; with it, only the latter.
        auto run = runScenario(std::string(skip) + "\nset tray off\nlaunch\nadvance 1\nreopen\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        Lines alerts = run.of("alert");
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(alerts.empty());
        for (const std::string& alert : alerts)
            EXPECT_NE(alert.find(" / " + informative + " / "), std::string::npos) << alert;
        Lines log = run.of("log");
        // Counts whole lines equal to the text, so other log lines may be present.
        EXPECT_EQ(std::count(log.begin(), log.end(), noTray), 1) << ::testing::PrintToString(log);
    }
}

} // namespace
