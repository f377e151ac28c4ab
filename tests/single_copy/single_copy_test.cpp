// Only the copy started last keeps running: it closes the others at launch, and every copy
// gives way when another one announces itself.
#include "app/wallpaper_app.h"
#include "platform/sim/sim_platform.h"
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vesko::testing::lastOf;
using vesko::testing::runScenario;
using Lines = std::vector<std::string>;
namespace sim = vesko::platform::sim;
using vesko::platform::UserInfo;
using vesko::platform::Value;

constexpr const char* kLaunchLine
    = "log: launch 1.4 from /Applications/Demo.app view shot paused false login false";
constexpr const char* kPost = "post: app.vesko.wallpaper.newer-copy object=app.vesko.demo pid=100";

TEST(QuitOtherCopies, AloneNothingIsLoggedPostedOrScheduled)
{
    struct Case {
        const char* world;
    };
    // Alone, or without a bundle identifier to find the others by.
    const Case cases[] = { { "" }, { "set bundle-id none\nset copy 512 /Applications/A.app" } };
    // Five simulated seconds run past the 1.5 second wait for forced termination, so one that had
    // been scheduled would show in the trace. The single log line is the launch message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        auto run = runScenario(std::string(c.world) + "\nlaunch\nadvance 5\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.of("log").size(), 1u);
        EXPECT_TRUE(run.of("post").empty());
        EXPECT_TRUE(run.of("force-terminate").empty());
    }
}

TEST(QuitOtherCopies, ClosingLineCountsTheOthersInPlatformOrderBeforeTheWindowIsMade)
{
    struct Case {
        const char* world;
        const char* line;
    };
    // The second world lists 907 before 512, and the message must keep that order instead of
    // sorting by number. In the third, 100 is the default own identifier, so two entries count as
    // one other copy.
    const Case cases[] = {
        { "set copy 512 /Applications/A.app", "closing 1 other running copies: 512 /Applications/A.app" },
        { "set copy 907 /Users/u/Downloads/A.app\nset copy 512 ?",
            "closing 2 other running copies: 907 /Users/u/Downloads/A.app, 512 ?" },
        // A copy that carries the own process identifier is the own process.
        { "set copy 100 /Elsewhere/A.app\nset copy 512 \"/Users/u/My Apps/A.app\"",
            "closing 1 other running copies: 512 /Users/u/My Apps/A.app" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        auto run = runScenario(std::string(c.world) + "\nlaunch\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        // The next check forms begin() + 4, which is undefined on a shorter trace, so this one
        // must stop the test first.
        ASSERT_GE(run.lines.size(), 4u);
        EXPECT_EQ(Lines(run.lines.begin(), run.lines.begin() + 4),
            (Lines { kLaunchLine, std::string("log: ") + c.line, kPost, "window: create 0,0,1920,1080" }));
    }
}

TEST(QuitOtherCopies, PostCarriesTheOwnProcessIdentifier)
{
    auto run = runScenario("set pid 4242\nset bundle-id app.vesko.other\nset copy 512 ?\nlaunch\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.of("post"), (Lines { "app.vesko.wallpaper.newer-copy object=app.vesko.other pid=4242" }));
}

TEST(QuitOtherCopies, ForceTerminatesOnlyCopiesStillRunningOneAndAHalfSecondsLater)
{
    struct Case {
        const char* wait;
        Lines forcedByThen;
    };
    // The waits sit on either side of the deadline: at 1.49 nothing is forced yet, at exactly 1.5
    // both copies are. Copy 512 is set to quit by itself, so it is in neither list.
    const Case cases[] = { { "advance 1.49", {} }, { "advance 1.5", { "907", "908" } } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        auto run = runScenario(std::string(R"(
            set copy 512 /Applications/A.app
            set copy 907 /Applications/B.app
            set copy 908 ?
            set copy-quits 512
            launch
        )") + c.wait
            + "\nshow missing\nadvance 5\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        // "show missing" leaves the marker "missing: 0" in the trace at the end of the wait.
        // Dropping as many entries as came after it leaves those forced before it: 2 - 2 = 0 for
        // 1.49, 2 - 0 = 2 for 1.5.
        auto later = run.after("missing: 0");
        Lines forced = run.of("force-terminate");
        forced.resize(forced.size() - later.of("force-terminate").size());
        EXPECT_EQ(forced, c.forcedByThen);
        // Once, for the copies that did not quit on the announcement; nothing is logged about
        // it, and this copy goes on.
        EXPECT_EQ(run.of("force-terminate"), (Lines { "907", "908" }));
        EXPECT_EQ(run.of("log").size(), 2u);
        EXPECT_TRUE(run.of("terminate").empty());
    }
}

TEST(NewerCopyStarted, ForeignProcessIdentifierLogsAndTerminates)
{
    struct Case {
        const char* pid;
    };
    // Compared as 64-bit numbers: one that only agrees in its low 32 bits is another process.
    const Case cases[] = { { "200" }, { "-1" }, { "4294967396" } };
    // The own identifier is 100, and 4294967396 is 2^32 + 100: cut to 32 bits it would pass for
    // the own one and the announcement would be ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        auto run = runScenario(std::string("launch\nadvance 1\npage finished\nnotify pid=") + c.pid
            + "\nset power battery\nadvance 60\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        // The rate call is the last line before the notification, so the battery change and the
        // minute after it must add nothing to these two lines. If the rate call never appeared,
        // after() would return the whole trace and the comparison would fail.
        EXPECT_EQ(run.after("js: window.__wallpaperSetRate?.(60)").lines,
            (Lines { std::string("log: a newer copy started (") + c.pid + "); quitting", "terminate" }));
    }
}

TEST(NewerCopyStarted, AnnouncementsThatNameNoOtherProcessAreIgnoredSilently)
{
    // Only an integer under the key "pid" that differs from the own one counts. The text "200",
    // the fraction 200.5 and a 200 under another key are ignored, although the integer 200 under
    // "pid" makes the app quit.
    const UserInfo cases[] = {
        std::nullopt, std::map<std::string, Value> {},
        std::map<std::string, Value> { { "process", std::int64_t { 200 } } },
        std::map<std::string, Value> { { "pid", std::string("200") } },
        std::map<std::string, Value> { { "pid", std::string("abc") } },
        std::map<std::string, Value> { { "pid", 200.5 } }, std::map<std::string, Value> { { "pid", true } },
        std::map<std::string, Value> { { "pid", std::int64_t { 100 } } }, // the own one
    };
    for (const UserInfo& userInfo : cases) {
        SCOPED_TRACE(sim::describeUserInfo(userInfo));
        sim::SimPlatform platform;
        std::shared_ptr<vesko::WallpaperApp> app = vesko::WallpaperApp::make(platform);
        // The delegate is handed over as a raw pointer, so app has to stay alive for the
        // deliveries below.
        platform.application().setDelegate(app.get());
        ASSERT_TRUE(platform.launch());
        // Counted after the launch, so that the launch message is not taken for a reaction to the
        // announcement.
        std::size_t logged = platform.trace().lines("log").size();
        platform.receiveDistributed(vesko::WallpaperApp::quitNote(), "app.vesko.demo", userInfo);
        EXPECT_FALSE(platform.ended());
        EXPECT_EQ(platform.trace().lines("log").size(), logged);
        EXPECT_TRUE(platform.trace().lines("terminate").empty());
    }
}

TEST(NewerCopyStarted, OnlyAnnouncementsForTheOwnBundleIdentifierArrive)
{
    sim::SimPlatform platform;
    std::shared_ptr<vesko::WallpaperApp> app = vesko::WallpaperApp::make(platform);
    platform.application().setDelegate(app.get());
    ASSERT_TRUE(platform.launch());
    // The same number sent for the own bundle identifier would end the app, so the foreign
    // identifier alone keeps this announcement away.
    platform.receiveDistributed(vesko::WallpaperApp::quitNote(), "app.vesko.other",
        std::map<std::string, Value> { { "pid", std::int64_t { 200 } } });
    EXPECT_FALSE(platform.ended());
}

// One copy of the application on a shared session.
struct Copy {
    // Members are destroyed in reverse order, so the app goes before the platform it was made
    // with. Keep this order.
    sim::SimPlatform platform;
    std::shared_ptr<vesko::WallpaperApp> app;

    Copy(std::shared_ptr<sim::Session> session, std::int32_t pid, const char* version, const char* path)
        : platform(std::move(session))
    {
        platform.world().pid = pid;
        platform.world().version = version;
        platform.world().bundlePath = path;
        platform.world().uptime = 5000;
    }

    // The app is made here and not in the constructor, so a test can keep a Copy that exists on
    // the session with nothing listening. The world must be filled in by then, since the launch
    // message reports version and path.
    bool launch()
    {
        app = vesko::WallpaperApp::make(platform);
        platform.application().setDelegate(app.get());
        return platform.launch();
    }
};

// A file that cannot be opened gives an empty list, which then fails the caller's comparison. Each
// line is reduced to the first entry logEntryLines returns for it, so that must never be an empty
// result.
std::vector<std::string> logFileMessages(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> messages;
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);)
        messages.push_back(sim::logEntryLines(line).front());
    return messages;
}

// Start order alone decides: 1.0 replaces 2.0. The shared session carries the announcement across
// inside started.launch(), so the running copy has already ended when that returns, with no
// simulated time passed. Its quitting message therefore follows the closing message in the log
// file.
TEST(HandOver, NewerCopyClosesTheRunningOneWhateverItsVersion)
{
    auto session = std::make_shared<sim::Session>();
    Copy running(session, 100, "2.0", "/Applications/Demo.app");
    ASSERT_TRUE(running.launch());
    Copy started(session, 200, "1.0", "/Users/u/Downloads/Demo.app");
    ASSERT_TRUE(started.launch());

    // The running copy heard the announcement and ended by the ordinary path.
    EXPECT_TRUE(running.platform.ended());
    EXPECT_EQ(lastOf(running.platform.trace().lines("log"), "log lines"),
        "log: a newer copy started (200); quitting");
    EXPECT_EQ(running.platform.trace().lines("terminate"), (Lines { "terminate" }));
    EXPECT_EQ(started.platform.trace().lines("post"),
        (Lines { "post: app.vesko.wallpaper.newer-copy object=app.vesko.demo pid=200" }));

    // It had gone by the time the forced termination was due, and the new copy runs on.
    started.platform.advance(2);
    EXPECT_TRUE(started.platform.trace().lines("force-terminate").empty());
    EXPECT_FALSE(started.platform.ended());
    EXPECT_EQ(started.platform.trace().lines("window").front(), "window: create 0,0,1920,1080");

    // Both copies write one log file.
    EXPECT_EQ(logFileMessages(session->logsDirectory() / "Demo.log"),
        (Lines { "launch 2.0 from /Applications/Demo.app view shot paused false login false",
            "launch 1.0 from /Users/u/Downloads/Demo.app view shot paused false login false",
            "closing 1 other running copies: 100 /Applications/Demo.app",
            "a newer copy started (200); quitting" }));
}

TEST(HandOver, CopyThatDoesNotAnswerIsForceTerminated)
{
    auto session = std::make_shared<sim::Session>();
    // A process of the same application that never got to listen for the announcement.
    Copy hung(session, 100, "1.4", "/Applications/Demo.app");
    Copy started(session, 200, "1.4", "/Applications/Demo.app");
    ASSERT_TRUE(started.launch());
    // The announcement alone must not end it, so its later end can only come from the forced
    // termination, which reaches it through the shared session.
    EXPECT_FALSE(hung.platform.ended());
    started.platform.advance(1.5);
    EXPECT_EQ(started.platform.trace().lines("force-terminate"), (Lines { "force-terminate: 100" }));
    EXPECT_TRUE(hung.platform.ended());
    EXPECT_FALSE(started.platform.ended());
}

TEST(HandOver, LaterCopyReplacesTheOneThatReplacedTheFirst)
{
    auto session = std::make_shared<sim::Session>();
    Copy first(session, 100, "1.4", "/Applications/Demo.app");
    ASSERT_TRUE(first.launch());
    Copy second(session, 200, "1.4", "/Applications/Demo.app");
    ASSERT_TRUE(second.launch());
    second.platform.advance(2);
    Copy third(session, 300, "1.4", "/Applications/Demo.app");
    ASSERT_TRUE(third.launch());

    EXPECT_TRUE(first.platform.ended());
    EXPECT_TRUE(second.platform.ended());
    EXPECT_EQ(lastOf(second.platform.trace().lines("log"), "log lines"),
        "log: a newer copy started (300); quitting");
    // Index 1 is the line after the launch message. The count is 1 because the first copy has
    // ended and is no longer among the running ones.
    EXPECT_EQ(third.platform.trace().lines("log")[1],
        "log: closing 1 other running copies: 200 /Applications/Demo.app");
    EXPECT_FALSE(third.platform.ended());
}

} // namespace
