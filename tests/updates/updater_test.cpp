// The update policy on the simulated port: when checks happen, what the user is told of each
// outcome, and how an install, its hand-over and its roll-back go.
#include "platform/sim/sim_platform.h"
#include "tests/support/scenario.h"
#include "tools/scenario/scenario.h"
#include "tools/scenario/wallpaper_scenario_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vesko::testing::runScenario;
using vesko::testing::ScenarioRun;
using Lines = std::vector<std::string>;

const std::string kFeedUrl = "http://updates.test/appcast.xml";
const std::string kArchiveUrl = "http://updates.test/Demo-1.5.tar.gz";
const std::string kStaging = "/Applications/.Demo.app.update";
// The simulated archive is a line of text naming the bundle, its identifier and its version. It is
// 34 bytes long, a number the length cases below depend on.
const std::string kArchive = "bundle Demo.app app.vesko.demo 1.5";

// One published update as the feed and the server present it. The feed's version and the one
// inside the archive are set separately, so a test can let them disagree: the downgrade case
// announces 1.5 and serves a 1.3 bundle.
struct Release {
    std::string version = "1.5";
    std::string archive = kArchive; // what the archive address serves
    std::optional<std::size_t> length; // the feed's length; the archive's own by default
    std::string signature = "good";
};

// Writes the feed on one line, as the scenario's serve command needs it. An older 1.3 item comes
// first, so a check has to compare versions to reach the release under test.
std::string feedFor(const Release& release)
{
    // The default archive gives 34. A release that sets its own length makes the feed announce
    // something other than what the server sends.
    const std::size_t length = release.length.value_or(release.archive.size());
    return "<?xml version='1.0'?><rss version='2.0' "
           "xmlns:sparkle='http://www.andymatuschak.org/xml-namespaces/"
           "sparkle'><channel><title>Demo</title><item><title>Demo 1.3</title><enclosure url='"
        + kArchiveUrl
        + "-old' length='9' sparkle:version='1.3' sparkle:shortVersionString='1.3' "
          "sparkle:edSignature='good'/></item><item><title>Demo "
        + release.version + "</title><enclosure url='" + kArchiveUrl + "' length='" + std::to_string(length)
        + "' type='application/octet-stream' sparkle:version='" + release.version
        + "' sparkle:shortVersionString='" + release.version + "' sparkle:edSignature='" + release.signature
        + "'/></item></channel></rss>";
}

// Wraps text as one quoted scenario argument. Only quotes and backslashes are escaped, so a"b
// becomes "a\"b"; a line break would pass through as it is, so callers give single-line text.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// A bundle with a feed and a key, and a network that serves the feed and the archive.
std::string world(const Release& release = {})
{
    // The text ends in a line break so that a caller can append commands directly. A later line
    // for the same address replaces the one here, which is how the 404 and oversized cases change
    // a single answer.
    return "set default skipOnNote true\nset info SUFeedURL " + kFeedUrl
        + "\nset info SUPublicEDKey KEY\nserve " + kFeedUrl + " " + quoted(feedFor(release)) + "\nserve "
        + kArchiveUrl + " " + quoted(release.archive) + "\n";
}

// The title ends in the single character U+2026, not in three dots. The closing line break lets
// the command stand between other scenario lines.
const char* kCheck = "menu choose \"Check for Updates\u2026\"\n";

// Compares whole lines. The expected text depends on the source: run.of gives lines without their
// kind, while run.lines and the platform's trace keep it, as in "update: fetch" and "log:
// update:".
bool has(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool anyStartsWith(const Lines& lines, const std::string& start)
{
    return std::any_of(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); });
}

TEST(Updates, AnAlertClosedWithoutAButtonIsLater)
{
    // The answer is queued before launch, ahead of the alert it is meant for. The first second
    // brings the feed and with it the offer; the next gives a wrongly started install time to show
    // itself.
    ScenarioRun run = runScenario(world() + "answer dismiss\nlaunch\n" + kCheck + "advance 1\nadvance 1\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.of("answer"), Lines { "dismissed" });
    EXPECT_FALSE(has(run.of("log"), "update: installing"));
    EXPECT_FALSE(has(run.of("update"), "fetch " + kArchiveUrl));
}

TEST(Updates, UserCheckAsksThenInstallsAndTheNewCopyTakesOver)
{
    // Without an answer line the offer is taken as accepted. One second brings the feed, the next
    // the archive, and the notify line plays the new copy, process 200, announcing that it is up.
    ScenarioRun run = runScenario(world() + "launch\n" + kCheck + "advance 1\nadvance 1\nnotify pid=200\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.of("alert"),
        (Lines { "A new version of Demo is available / Demo 1.5 is out; you have 1.4. Install it now? Demo "
                 "restarts in the new version, and goes back to 1.4 if that does not start. / Install and "
                 "Relaunch, Later" }));
    // The order matters. The staging folder is locked before anything is written to it, and the
    // archive is verified before it is unpacked. The exchange swaps the two bundles, so 1.4 then
    // lies in the staging folder's bundle entry. Nothing removes it here, because a roll-back
    // needs it until the new version has loaded its page.
    EXPECT_EQ(run.of("update"),
        (Lines { "fetch " + kFeedUrl,
            "fetched " + kFeedUrl + " ok bytes=" + std::to_string(feedFor({}).size()),
            "make-folder " + kStaging, "lock " + kStaging,
            "fetch " + kArchiveUrl + " to " + kStaging + "/archive",
            "fetched " + kArchiveUrl + " ok bytes=" + std::to_string(kArchive.size()),
            "verify " + kStaging + "/archive ok", "make-folder " + kStaging + "/unpacked",
            "unpack " + kStaging + "/archive ok", "remove " + kStaging + "/archive",
            "move " + kStaging + "/unpacked/Demo.app " + kStaging + "/bundle",
            "remove " + kStaging + "/unpacked", "exchange /Applications/Demo.app " + kStaging + "/bundle",
            "start /Applications/Demo.app pid=200" }));
    Lines log = run.of("log");
    EXPECT_TRUE(has(log, "update: installing 1.5 from " + kArchiveUrl));
    EXPECT_TRUE(has(log, "update: 1.5 installed in /Applications/Demo.app; starting it"));
    // The newest-copy rule ends this copy: that is the relaunch.
    EXPECT_TRUE(has(log, "a newer copy started (200); quitting"));
    // The old copy ends only after the new one has announced itself, so nothing may follow this
    // record.
    EXPECT_EQ(run.lines.back(), "terminate");
}

// A process that finds the previous version kept beside its bundle, as a freshly installed
// version does.
struct KeptPrevious {
    vesko::platform::sim::SimPlatform platform;
    vesko::WallpaperScenarioCore core;
    // Built from the two members above, so it must stay declared after them: members are
    // initialised in the order of declaration.
    vesko::scenario::ScenarioRunner runner { platform, core, {} };

    // What an earlier start left behind. ended and running place the same mark for process 150 and
    // differ only in whether that process still lives, which decides between a roll-back and a
    // takeover.
    enum class Start { none, ended, running, asAFolder };
    // `startedBefore` is the mark an earlier start of this version left (a folder is how earlier
    // versions marked it); with `bundle` false the staging folder holds only what an interrupted
    // download left.
    explicit KeptPrevious(Start startedBefore, bool bundle = true)
    {
        // The checks here are EXPECT rather than ASSERT because a fatal assertion returns from its
        // function in a way that a constructor does not allow.
        EXPECT_TRUE(platform.ready());
        auto& installer = platform.simUpdateInstaller();
        // makeFolder reports an error when it fails, so a false result means that the folder was
        // made.
        EXPECT_FALSE(installer.makeFolder(kStaging));
        EXPECT_FALSE(installer.makeFolder(kStaging + (bundle ? "/bundle" : "/unpacked")));
        if (startedBefore == Start::asAFolder) {
            EXPECT_FALSE(installer.makeFolder(kStaging + "/started"));
        } else if (startedBefore != Start::none) {
            installer.placeStartedMark(kStaging + "/started", 150, startedBefore == Start::running);
        }
        // Taken last, so that the folders made above do not show up among the records a test
        // compares.
        begin = platform.records().size();
    }
    // The world comes with the first lines.
    void run(const std::string& lines)
    {
        // The runner keeps its state between calls, so a test can send a scenario in parts and
        // note the record count in between, to see just what the next step caused.
        std::istringstream in((runner.launched() ? std::string() : world()) + lines);
        std::ostringstream errors;
        EXPECT_EQ(vesko::scenario::runScenario(in, runner, errors), 0) << errors.str();
    }
    std::size_t begin = 0; // the first record after the set-up
};

TEST(Updates, TheNewCopyRemovesThePreviousVersionAfterItsFirstPageLoad)
{
    KeptPrevious process(KeptPrevious::Start::none);
    process.run("launch\nadvance 5\n");
    auto& trace = process.platform.trace();
    // Five seconds without a page load remove nothing: the kept version is still needed. The mark
    // carries this process's own number, 100, so that a later start can tell whether this one is
    // still running.
    EXPECT_EQ(trace.lines("update", process.begin),
        (Lines { "update: lock " + kStaging, "update: mark-started " + kStaging + "/started pid=100" }));
    std::size_t before = process.platform.records().size();
    // Only the first page load ends the first start. The second must add nothing, so the lock and
    // the removal are expected exactly once.
    process.run("page finished\npage finished\n");
    EXPECT_EQ(
        trace.lines("update", before), (Lines { "update: lock " + kStaging, "update: remove " + kStaging }));
    EXPECT_TRUE(
        has(trace.lines("log", before), "log: update: removed the previous version kept in " + kStaging));
}

TEST(Updates, WhatAnInterruptedUpdateLeftIsRemovedAndLoggedAsSuch)
{
    // With false the folder holds an unpacked entry but no bundle. There is then no version to go
    // back to, and the clean-up is logged as leftovers of an unfinished update.
    KeptPrevious process(KeptPrevious::Start::none, false);
    process.run("launch\nadvance 5\n");
    std::size_t before = process.platform.records().size();
    process.run("page finished\n");
    auto& trace = process.platform.trace();
    EXPECT_EQ(
        trace.lines("update", before), (Lines { "update: lock " + kStaging, "update: remove " + kStaging }));
    Lines log = trace.lines("log", before);
    EXPECT_TRUE(has(log, "log: update: removed what an unfinished update left in " + kStaging));
    EXPECT_FALSE(has(log, "log: update: removed the previous version"));
}

TEST(Updates, AStartAfterOneThatNeverLoadedItsPagePutsThePreviousVersionBack)
{
    // The earlier start has ended, whether it marked itself as this version does or as an
    // earlier one did.
    for (KeptPrevious::Start mark : { KeptPrevious::Start::ended, KeptPrevious::Start::asAFolder }) {
        KeptPrevious process(mark);
        process.run("launch\n");
        auto& trace = process.platform.trace();
        // The exchange brings the kept version back to the application's path and moves the failed
        // one into the staging folder. Only then may that folder be removed; the other way round
        // would delete the version to go back to. The restored copy is started last.
        EXPECT_EQ(trace.lines("update", process.begin),
            (Lines { "update: lock " + kStaging, "update: lock " + kStaging,
                "update: exchange /Applications/Demo.app " + kStaging + "/bundle",
                "update: remove " + kStaging, "update: start /Applications/Demo.app pid=200" }));
        EXPECT_TRUE(has(trace.lines("log"),
            "log: update: 1.4 did not finish its first start; the previous version was put back"));
        EXPECT_EQ(trace.lines("alert"),
            (Lines { "alert: The update did not start / Demo 1.4 stopped before its first start was done, so "
                     "the previous version of Demo was put back in its place. / OK" }));
        // This copy must end itself exactly once, leaving the restored version as the one that
        // runs.
        EXPECT_EQ(trace.lines("terminate").size(), 1u);
    }
}

TEST(Updates, AStartWhileTheFirstStillRunsTakesItOverAndUndoesNothing)
{
    // Process 150 still lives, so its mark does not mean a failed start. The new copy writes its
    // own mark, with number 100, and neither swaps bundles nor quits.
    KeptPrevious process(KeptPrevious::Start::running);
    process.run("launch\nadvance 5\n");
    auto& trace = process.platform.trace();
    EXPECT_EQ(trace.lines("update", process.begin),
        (Lines { "update: lock " + kStaging, "update: mark-started " + kStaging + "/started pid=100" }));
    EXPECT_TRUE(has(trace.lines("log"),
        "log: update: an earlier start of 1.4 is still under way; this copy takes over its first start"));
    EXPECT_TRUE(trace.lines("alert").empty());
    EXPECT_TRUE(trace.lines("terminate").empty());
    // Its own first page load ends the first start as ever.
    std::size_t before = process.platform.records().size();
    process.run("page finished\n");
    EXPECT_TRUE(
        has(trace.lines("log", before), "log: update: removed the previous version kept in " + kStaging));
}

TEST(Updates, AStagingFolderThatAnotherCopyHoldsIsLeftAlone)
{
    // A copy that finds another installing leaves its folder alone at its start, at its first page
    // load and when it is asked to install.
    KeptPrevious process(KeptPrevious::Start::ended);
    // The mark of an ended start alone would lead to a roll-back, as an earlier test shows. That
    // none happens here is therefore due to the other copy's hold on the folder.
    process.platform.simUpdateInstaller().holdElsewhere(kStaging, true);
    process.run("launch\nadvance 5\npage finished\n" + std::string(kCheck) + "answer first\nadvance 1\n");
    auto& trace = process.platform.trace();
    Lines update = trace.lines("update", process.begin);
    EXPECT_FALSE(anyStartsWith(update, "update: remove")) << ::testing::PrintToString(update);
    EXPECT_FALSE(anyStartsWith(update, "update: exchange"));
    EXPECT_FALSE(anyStartsWith(update, "update: fetch http://updates.test/Demo"));
    Lines log = trace.lines("log", process.begin);
    const std::string leftAlone
        = "log: update: left " + kStaging + " alone: another copy of Demo is using it";
    // One line for the start and one for the first page load. The third attempt, the install the
    // user accepted, is reported as a failed update instead.
    EXPECT_EQ(std::count(log.begin(), log.end(), leftAlone), 2) << ::testing::PrintToString(log);
    EXPECT_TRUE(has(
        log, "log: update to 1.5 failed: another copy of Demo is using " + kStaging + "; 1.4 is unchanged"));
    EXPECT_EQ(trace.lines("alert").size(), 2u); // the offer and the failure
}

// Each case runs the same user check in a changed world. Most expected alerts are only beginnings,
// and the last alert of the run has to match, since an offer to install may precede it.
TEST(Updates, EachOutcomeOfAUserCheckGetsItsAnswerAndLeavesTheBundleAlone)
{
    struct Case {
        const char* name;
        std::string scenario; // before launch
        std::string alert; // the start of the one alert that ends the check
        bool downloads; // the archive was fetched (and its folder then removed)
    };
    Release older;
    older.archive = "bundle Demo.app app.vesko.demo 1.3";
    Release other;
    other.archive = "bundle Demo.app app.other 1.5";
    Release tampered;
    tampered.signature = "forged";
    Release shortLength;
    // The feed announces 44 bytes while the server sends 34, so the download itself succeeds and
    // the comparison of lengths afterwards fails.
    shortLength.length = kArchive.size() + 10;
    Release hostile;
    hostile.archive = kArchive + " hostile";
    Release noExecutable;
    noExecutable.archive = kArchive + " no-executable";
    Release badPack;
    badPack.archive = kArchive + " bad-pack";
    Release huge;
    // 300 MiB are the 314572800 bytes named in the expected alert. The announced length alone is
    // enough to refuse the update, so this case expects no download.
    huge.length = 300ull * 1024 * 1024;
    Release same;
    same.version = "1.4";
    const std::string couldNot = "The update could not be installed / Demo 1.5 could not be installed: ";
    // Several cases sit just past a limit. The feed that is too large has 1048577 bytes, one more
    // than 1 MiB. The oversized archive has 43 bytes against the 34 announced, so it fails during
    // the transfer and not in the later comparison of lengths.
    const Case cases[] = {
        { "no feed", "set default skipOnNote true\n",
            "Updates are not set up / Demo 1.4 has no update feed configured", false },
        { "packaged", world() + "set bundle-writable off\n",
            "Updates come from your package manager / Demo is installed in /Applications/Demo.app, which "
            "only "
            "the system can change",
            false },
        { "feed 404", world() + "serve-status " + kFeedUrl + " 404\n",
            "Could not check for updates / The update feed " + kFeedUrl
                + " could not be read: the server answered 404.",
            false },
        { "redirect loop", world() + "serve-redirect-loop " + kFeedUrl + "\n",
            "Could not check for updates / The update feed " + kFeedUrl
                + " could not be read: the server redirects without end.",
            false },
        { "unreachable", "set default skipOnNote true\nset info SUFeedURL http://nowhere.test/feed\n",
            "Could not check for updates / The update feed http://nowhere.test/feed could not be read: the "
            "server could not be reached.",
            false },
        { "feed too large",
            world() + "serve " + kFeedUrl + " " + quoted(std::string((1 << 20) + 1, 'x')) + "\n",
            "Could not check for updates / The update feed " + kFeedUrl
                + " could not be read: it is larger than a feed can be (1 MiB).",
            false },
        { "not xml", world() + "serve " + kFeedUrl + " \"<rss><channel>\"\n",
            "Could not check for updates / The update feed " + kFeedUrl + " could not be used: it is not XML",
            false },
        { "no versions", world() + "serve " + kFeedUrl + " \"<rss><channel><item/></channel></rss>\"\n",
            "Could not check for updates / The update feed " + kFeedUrl + " names no version of Demo.",
            false },
        { "up to date", world(same), "You're up to date / Demo 1.4 is the newest version available.", false },
        { "no key", world() + "set info SUPublicEDKey \"\"\n",
            "A new version of Demo is available / Demo 1.5 is out; you have 1.4. This copy carries no update "
            "key",
            false },
        { "tampered", world(tampered), couldNot + "its archive's signature does not match", true },
        { "length differs", world(shortLength), couldNot + "its archive is 34 bytes, not the 44", true },
        { "truncated", world() + "serve-truncated " + kArchiveUrl + " " + quoted(kArchive) + "\n",
            couldNot + "its archive could not be downloaded: the transfer was cut short", true },
        { "oversized", world() + "serve " + kArchiveUrl + " " + quoted(kArchive + " and more") + "\n",
            couldNot + "its archive could not be downloaded: it is larger than the feed announced", true },
        { "disk full", world() + "set disk-full on\n",
            couldNot + "its archive could not be downloaded: it could not be saved (No space left on device)",
            true },
        { "hostile paths", world(hostile), couldNot + "its archive could not be unpacked: the entry", true },
        { "other identifier", world(other), couldNot + "the new bundle's identifier is app.other", true },
        { "downgrade", world(older), couldNot + "the new bundle's version 1.3 is not newer than 1.4", true },
        { "no executable", world(noExecutable), couldNot + "the new bundle has no executable", true },
        { "bad pack", world(badPack), couldNot + "the new bundle's pack ovix/index.html does not decode",
            true },
        { "archive too large", world(huge), couldNot + "its archive of 314572800 bytes is larger", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioRun run = runScenario(c.scenario + "launch\n" + kCheck + "advance 1\nadvance 1\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        // The offer to install comes first wherever a newer, installable version exists.
        Lines alerts = run.of("alert");
        // Fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(alerts.empty());
        EXPECT_TRUE(alerts.back().starts_with(c.alert)) << alerts.back();
        EXPECT_LE(alerts.size(), 2u);
        Lines update = run.of("update");
        // Checked in both directions: a case that must stop before the download fails if the
        // archive is fetched after all.
        EXPECT_EQ(has(update, "fetch " + kArchiveUrl + " to " + kStaging + "/archive"), c.downloads);
        // The running bundle is never touched, and whatever was fetched is gone again.
        EXPECT_FALSE(anyStartsWith(update, "exchange"));
        EXPECT_FALSE(anyStartsWith(update, "start"));
        // Looked at only after a download, since a case that ends earlier has no staging folder to
        // clean up.
        if (c.downloads) {
            EXPECT_EQ(update.back(), "remove " + kStaging);
        }
        EXPECT_FALSE(has(run.lines, "terminate"));
    }
}

TEST(Updates, AutomaticChecksComeAMinuteAfterLaunchThenDailyOnlyWhileTheFlagIsOn)
{
    struct Case {
        const char* flags;
        Lines fetches; // at these many seconds
    };
    // The first flag turns on the checks, the second the downloads. Downloads alone cause no
    // check, so "off on" expects nothing.
    const Case cases[] = {
        { "off off", {} },
        { "off on", {} },
        { "on off", { "60", "86400", "172800" } },
    };
    // The steps reach 59, 60, 86400 and 172801 seconds after launch. The daily checks count from
    // launch, not from the first check: counted from second 60, the third would fall at 172860,
    // beyond the end. The last extra second lets the feed fetched at 172800 arrive and raise its
    // alert.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // "Later" each time, so that every check finds the same newer version.
        ScenarioRun run = runScenario(world() + "set updates " + c.flags
            + "\nanswer second\nanswer second\nanswer second\nlaunch\nadvance 59\nadvance 1\nadvance 86340\n"
              "advance 86401\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        Lines fetches;
        for (const std::string& line : run.of("update")) {
            if (line == "fetch " + kFeedUrl)
                fetches.push_back("fetched");
        }
        EXPECT_EQ(fetches.size(), c.fetches.size());
        // With downloads off, the user is asked each time, and nothing is installed.
        EXPECT_EQ(run.of("alert").size(), c.fetches.size());
        EXPECT_EQ(run.of("answer"), Lines(c.fetches.size(), "Later"));
    }
    // Turning the flag off stops the daily checks.
    ScenarioRun run = runScenario(world() + "set updates on off\nanswer second\nlaunch\nadvance 60\n"
        + "set updates off off\nadvance 86400\n");
    // The clock ends at 86460, past the time of the next daily check, so the only fetch is the one
    // made at second 60.
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "update: fetch " + kFeedUrl), 1);
}

TEST(Updates, AutomaticDownloadsInstallWithoutAskingAndLog)
{
    // 62 seconds are 60 until the automatic check, one for the feed and one for the archive. The
    // notify line then lets the new copy take over, as after a user check.
    ScenarioRun run = runScenario(world() + "set updates on on\nlaunch\nadvance 62\nnotify pid=200\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(run.of("alert").empty());
    EXPECT_TRUE(has(run.of("log"), "update: installing 1.5 from " + kArchiveUrl));
    EXPECT_TRUE(has(run.of("update"), "start /Applications/Demo.app pid=200"));
    EXPECT_EQ(run.lines.back(), "terminate");
}

// The counterpart to the user checks above: the same kinds of failure, but with no alert and one
// complete log line. Both flags are on, so the forged release gets as far as its download without
// a question.
TEST(Updates, AutomaticChecksFailSilentlyWithALogLine)
{
    struct Case {
        std::string scenario;
        std::string log;
    };
    Release tampered;
    tampered.signature = "forged";
    const Case cases[] = {
        { world() + "serve-status " + kFeedUrl + " 500\n",
            "update check failed: the feed " + kFeedUrl + " could not be read: the server answered 500" },
        { world(tampered),
            "update to 1.5 failed: its archive's signature does not match this bundle's update key; 1.4 is "
            "unchanged" },
        { world() + "set bundle-writable off\n",
            "updates come from the system's package manager: /Applications/Demo.app cannot be changed by "
            "this "
            "user" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        ScenarioRun run = runScenario(c.scenario + "set updates on on\nlaunch\nadvance 62\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_TRUE(run.of("alert").empty());
        EXPECT_TRUE(has(run.of("log"), c.log));
        EXPECT_FALSE(anyStartsWith(run.of("update"), "exchange"));
    }
}

TEST(Updates, ANewCopyThatDoesNotComeUpIsRolledBack)
{
    // The events take the place of the new copy's announcement, which never comes in these cases.
    struct Case {
        const char* name;
        std::string events; // after the archive has arrived
        std::string reason;
        bool killed;
    };
    // The steps of 29 and 1 seconds together reach the limit of 30 at which a silent copy is given
    // up.
    const Case cases[] = {
        { "crashes at launch", "new-copy exit 1\n", "it ended at launch with status 1", false },
        { "hangs", "advance 29\nadvance 1\n", "it did not come up within 30 seconds", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioRun run = runScenario(world() + "launch\n" + kCheck + "advance 2\n" + c.events);
        ASSERT_EQ(run.status, 0) << run.errors;
        Lines update = run.of("update");
        ASSERT_GE(update.size(), 3u);
        const std::string exchange = "exchange /Applications/Demo.app " + kStaging + "/bundle";
        // The same exchange installs and undoes: the first puts 1.5 in place, the second swaps 1.4
        // back from the staging folder.
        EXPECT_EQ(std::count(update.begin(), update.end(), exchange), 2);
        // A copy that has already ended needs no kill. One that hangs is still running and has to
        // be stopped, or it would go on beside the restored 1.4.
        EXPECT_EQ(has(update, "kill 200"), c.killed);
        EXPECT_EQ(update.back(), "remove " + kStaging);
        EXPECT_TRUE(has(run.of("log"), "update: 1.5 did not start (" + c.reason + "); 1.4 was put back"));
        EXPECT_EQ(run.of("alert").back(),
            "The update did not start / Demo 1.5 did not start (" + c.reason
                + "), so Demo 1.4 was put back and keeps running. / OK");
        // The old copy has stayed alive all along and must not quit after the roll-back.
        EXPECT_FALSE(has(run.lines, "terminate"));
    }
    // One that cannot even be started is put back at once.
    ScenarioRun run = runScenario(world() + "set new-copy fails\nlaunch\n" + kCheck + "advance 2\n");
    // The failure is known as soon as the start is tried, so the scenario needs neither an event
    // nor the 30 seconds.
    EXPECT_TRUE(has(run.of("log"),
        "update: 1.5 did not start (it could not be started: Exec format error); 1.4 was put back"));
}

TEST(Updates, ADownloadSurvivesTheMenuAndAUserCheckWhileBusyIsTold)
{
    // Each fetch takes ten seconds. The feed arrives at 10 and the archive starts; the menu opens
    // and the second check comes at 15, in the middle of the download, which then ends at 20.
    ScenarioRun run = runScenario(world() + "set fetch-seconds 10\nlaunch\n" + kCheck
        + "advance 10\nadvance 5\nmenu open\n" + kCheck + "advance 5\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    Lines alerts = run.of("alert");
    // The first alert is the offer and the second the answer to the check made while busy. The
    // count is fatal because the next line reads the second entry.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1], "An update is under way / Demo is installing version 1.5. / OK");
    EXPECT_FALSE(has(run.of("update"), "cancel " + kArchiveUrl));
    EXPECT_TRUE(has(run.of("update"), "start /Applications/Demo.app pid=200"));
}

TEST(Updates, QuittingCancelsADownloadAndRemovesItsFiles)
{
    // Declared outside the inner block so that its records can still be read once the runner and
    // the core are gone, including whatever their destruction adds.
    vesko::platform::sim::SimPlatform platform;
    ASSERT_TRUE(platform.ready());
    {
        vesko::WallpaperScenarioCore core;
        vesko::scenario::ScenarioRunner runner(platform, core, {});
        // The feed arrives at 10 seconds, so at 15 the quit meets an archive that is half
        // transferred.
        std::istringstream in(
            world() + "set fetch-seconds 10\nlaunch\n" + kCheck + "advance 15\nmenu choose \"Quit Demo\"\n");
        std::ostringstream errors;
        ASSERT_EQ(vesko::scenario::runScenario(in, runner, errors), 0) << errors.str();
    }
    Lines update = platform.trace().lines("update");
    ASSERT_GE(update.size(), 2u);
    // The transfer is cancelled before its folder is removed, so that it does not write into a
    // folder being deleted. Nothing may follow the removal.
    EXPECT_EQ(update[update.size() - 2], "update: cancel " + kArchiveUrl);
    EXPECT_EQ(update.back(), "update: remove " + kStaging);
    EXPECT_EQ(platform.trace().lines("log").back(), "log: update to 1.5 cancelled at quit; 1.4 is unchanged");
}

} // namespace
