// The simulated port's own mechanics, which the core's behaviour tests and `vesko-sim` rely on:
// the virtual clock, main-thread tasks, the session shared by two processes, alerts answered
// from the queue, log lines taken from the real log file, scheme tasks, the printed menu and the
// scenario's word splitting.
#include "app/wallpaper_app.h"
#include "platform/sim/sim_platform.h"
#include "tests/support/scenario.h"
#include "tools/scenario/scenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vesko::platform::sim {
namespace {

    using vesko::testing::lastOf;

    // What ran, each with the uptime the step saw.
    struct Journal {
        // Steps made by note() hold a pointer to this journal and read the clock through it, so
        // the journal must stay alive and unmoved while the loop can still run one of them.
        SimPlatform& platform;
        std::vector<std::string> entries;

        // Returns a step to hand to the loop. The text is copied into the step, but the uptime is
        // read when the step runs, so an entry such as "after2@1002" shows the due time, not the
        // time of scheduling.
        std::function<void()> note(std::string what)
        {
            return [this, what] {
                entries.push_back(what + "@" + formatNumber(platform.processInfo().systemUptime()));
            };
        }
    };

    // Reads in binary so that byte counts and line ends stay exact. A file that cannot be opened
    // gives an empty string, not an error.
    std::string readText(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Gives a view of the text's own bytes without copying them, so the text must outlive the call
    // that uses it. The string literals passed below do.
    std::span<const std::uint8_t> bytesOf(std::string_view text)
    {
        return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
    }

    // The clock starts at 1000. Both kinds of step share one order: timer1 and after1 are due at
    // 1001 and run in the order they were scheduled, while after2, scheduled first of all, waits
    // for 1002.
    TEST(VirtualTime, StepsRunInTimeOrderAndEqualTimesInSchedulingOrder)
    {
        SimPlatform platform;
        Journal journal { platform, {} };
        RunLoop& loop = platform.runLoop();
        loop.dispatchAfter(2, journal.note("after2"));
        loop.scheduleTimer(1, false, journal.note("timer1"));
        loop.dispatchAfter(1, journal.note("after1"));
        loop.dispatchAfter(3, journal.note("after3"));
        // A negative delay does not turn the clock back. The step is due at once and sees 1000,
        // ahead of the steps due at 1001.
        loop.dispatchAfter(-5, journal.note("overdue"));

        // This goes from 1000 to 1002.5, so the step due at 1003 stays queued. The clock ends at
        // the requested time, not at the time of the last step that ran.
        platform.advance(2.5);
        EXPECT_EQ(journal.entries,
            (std::vector<std::string> { "overdue@1000", "timer1@1001", "after1@1001", "after2@1002" }));
        EXPECT_EQ(platform.processInfo().systemUptime(), 1002.5);

        // A step due exactly at the new time runs.
        platform.advance(0.5);
        EXPECT_EQ(journal.entries.back(), "after3@1003");
        // None of the five steps repeats, so a long advance over an empty queue adds no entry.
        platform.advance(100);
        EXPECT_EQ(journal.entries.size(), 5u);
    }

    // While a step runs, the clock stands at that step's due time and not at the end of the
    // advance. Otherwise the nested step would be due at 1047 and would miss this advance
    // altogether.
    TEST(VirtualTime, WhatAStepSchedulesCountsFromTheStepsDueTime)
    {
        SimPlatform platform;
        Journal journal { platform, {} };
        RunLoop& loop = platform.runLoop();
        // The outer step runs at 1001 and schedules the inner one for 1002, which is still inside
        // the running advance. New steps must therefore be picked up while the queue is being
        // worked through.
        loop.dispatchAfter(1, [&] { loop.dispatchAfter(1, journal.note("second")); });
        loop.scheduleTimer(15, true, journal.note("tick"));

        // 46 seconds reach 1046, which covers the firings at 1015, 1030 and 1045. The next would
        // be at 1060. Each firing sees its own due time although one call made them all.
        platform.advance(46);
        EXPECT_EQ(journal.entries,
            (std::vector<std::string> { "second@1002", "tick@1015", "tick@1030", "tick@1045" }));
    }

    // Tasks are drained after each step, not at the end of the advance. The task is queued later
    // than the "after" step, which is due at the same 1001, and still runs before it.
    TEST(VirtualTime, TimerTaskRunsRightAfterItsTimerBeforeAnythingElseDueThen)
    {
        SimPlatform platform;
        Journal journal { platform, {} };
        RunLoop& loop = platform.runLoop();
        loop.scheduleTimer(1, false, [&] {
            journal.entries.push_back("timer");
            // dispatchAsync only queues: "timer returns" must be recorded before the task's entry,
            // even though the task is queued first.
            loop.dispatchAsync(journal.note("task"));
            journal.entries.push_back("timer returns");
        });
        loop.dispatchAfter(1, journal.note("after"));

        platform.advance(1);
        EXPECT_EQ(journal.entries,
            (std::vector<std::string> { "timer", "timer returns", "task@1001", "after@1001" }));
    }

    // Checks two effects of invalidate(): the firings stop, and the block is destroyed at once
    // with what it captured. Without the second, an object captured by a timer's block would live
    // on after the timer was stopped.
    TEST(VirtualTime, InvalidatedTimerStopsAndLetsGoOfItsBlock)
    {
        SimPlatform platform;
        RunLoop& loop = platform.runLoop();
        int firings = 0;
        auto held = std::make_shared<int>(0);
        std::weak_ptr<int> watch = held;
        // held is captured by value, so the block owns a share of the integer. firings is captured
        // by reference so that the count can be read out here.
        std::shared_ptr<Timer> timer = loop.scheduleTimer(1, true, [&firings, held] { ++firings; });
        // From here on the block has the last share, so watch expires exactly when the loop and
        // the timer have let go of the block.
        held.reset();

        platform.advance(2);
        EXPECT_EQ(firings, 2);
        timer->invalidate();
        // Checked before time moves on: the block must be gone when invalidate() returns, not at
        // the firing that would have come next.
        EXPECT_TRUE(watch.expired());
        platform.advance(10);
        EXPECT_EQ(firings, 2);
        timer->invalidate(); // harmless a second time

        // A repeating timer that stops itself from its own block fires once.
        std::shared_ptr<Timer> self;
        int own = 0;
        // self is captured by reference because it is assigned only once scheduleTimer has
        // returned. That works because the block first runs during the advance below, when self
        // already holds the timer.
        self = loop.scheduleTimer(1, true, [&] {
            ++own;
            self->invalidate();
        });
        platform.advance(5);
        EXPECT_EQ(own, 1);
        // The count belongs to the virtual loop and not to the RunLoop interface, hence the cast.
        // Zero means that both stopped timers have left the queue, the one that stopped itself
        // included, and are not just being skipped.
        EXPECT_EQ(static_cast<VirtualRunLoop&>(loop).scheduledCount(), 0u);
    }

    // An event's handlers run first, then the tasks they queued, then the tasks those tasks
    // queued. A caller of post() can thus check the final state straight after it.
    TEST(VirtualTime, TasksOfAnEventRunAfterItsHandlerReturnsAndBeforeTheEventEnds)
    {
        SimPlatform platform;
        std::vector<std::string> order;
        platform.screenAndPowerEvents().addObserver(Notification::powerStateChanged, [&] {
            platform.runLoop().dispatchAsync([&] {
                order.push_back("task");
                // Queued while the tasks are already being run. It must still run within the same
                // event, so the draining goes on until the queue is empty and does not stop at the
                // tasks found at its start.
                platform.runLoop().dispatchAsync([&] { order.push_back("task of the task"); });
            });
            order.push_back("handler");
        });
        // RunningCopies notifications never come from the default centre, nor the reverse.
        platform.sleepAndSessionEvents().addObserver(
            Notification::powerStateChanged, [&] { order.push_back("wrong centre"); });

        // No advance or runPendingTasks follows: post() itself has to run both tasks before it
        // returns.
        platform.post(Notification::powerStateChanged);
        EXPECT_EQ(order, (std::vector<std::string> { "handler", "task", "task of the task" }));
    }

    // Queues a one-off step, a repeating timer and, after terminate(), one more task. Each would
    // raise ran, so a single number shows whether something got through after the end.
    TEST(VirtualTime, NothingRunsOnceTheProcessHasEnded)
    {
        SimPlatform platform;
        int ran = 0;
        platform.runLoop().dispatchAfter(1, [&] { ++ran; });
        platform.runLoop().scheduleTimer(1, true, [&] { ++ran; });
        // terminate() returns to its caller, so the rest of this block still runs and queues a
        // task on the ended process. That task must be dropped.
        platform.runLoop().dispatchAsync([&] {
            platform.application().terminate();
            platform.runLoop().dispatchAsync([&] { ++ran; });
        });
        // A task queued outside an event waits for this call. It has to come before the advance so
        // that the process has ended before the steps due at 1001 come up.
        platform.runPendingTasks();
        platform.advance(10);
        EXPECT_TRUE(platform.ended());
        EXPECT_EQ(ran, 0);
        EXPECT_EQ(platform.trace().lines("terminate"), (std::vector<std::string> { "terminate" }));
    }

    // Three processes share one session. Name and object must both match for an observer to hear a
    // post, the poster hears its own post, and a process that has ended hears nothing.
    TEST(SharedSession, PostReachesEveryMatchingObserverOfEveryRunningProcess)
    {
        auto session = std::make_shared<Session>();
        SimPlatform a(session);
        SimPlatform b(session);
        SimPlatform gone(session);
        std::vector<std::string> heard;
        // platform is itself a reference, so capturing it by reference reaches the SimPlatform of
        // the caller and stays valid after listen returns. who is copied because the parameter
        // does not outlive the call.
        auto listen = [&heard](SimPlatform& platform, std::string who, std::string name, std::string object) {
            platform.distributedNotificationCenter().addObserver(
                name, object, [&heard, &platform, who](const UserInfo& info) {
                    heard.push_back(who + " " + describeUserInfo(info));
                    platform.runLoop().dispatchAsync([&heard, who] { heard.push_back(who + " task"); });
                });
        };
        listen(a, "a", "note", "app.vesko.demo");
        listen(a, "a-other-object", "note", "other");
        listen(a, "a-other-name", "other", "app.vesko.demo");
        listen(b, "b", "note", "app.vesko.demo");
        listen(gone, "gone", "note", "app.vesko.demo");
        // Its observer matches both name and object, so its silence below can come only from the
        // process having ended.
        gone.application().terminate();

        // b posts, but a's observer is called first, in the order in which the processes joined
        // the session. For a the delivery is an event of its own and its task runs at once. b is
        // still inside its own call, so its task stays queued.
        b.distributedNotificationCenter().post(
            "note", "app.vesko.demo", std::map<std::string, Value> { { "pid", std::int64_t { 200 } } });
        // The other process runs its task at once; the poster's own waits for its loop.
        EXPECT_EQ(heard, (std::vector<std::string> { "a pid=200", "a task", "b pid=200" }));
        b.runPendingTasks();
        EXPECT_EQ(heard.back(), "b task");
        // The post is written to the trace of the process that made it, with the user info in the
        // same form the observers see.
        EXPECT_EQ(b.trace().lines("post"),
            (std::vector<std::string> { "post: note object=app.vesko.demo pid=200" }));

        heard.clear();
        // Here the post comes from outside both processes, so it is an event for a and for b, and
        // both run their tasks at once. Missing user info is shown as info=none, not as an empty
        // text.
        a.receiveDistributed("note", "app.vesko.demo", std::nullopt);
        EXPECT_EQ(heard, (std::vector<std::string> { "a info=none", "a task", "b info=none", "b task" }));
    }

    // Running copies come from two sources, entries added by hand and other platforms in the same
    // session, and runningApplications() lists both under one bundle identifier.
    TEST(SharedSession, ProcessesSeeEachOtherAndAForcedTerminationEndsTheOther)
    {
        auto session = std::make_shared<Session>();
        SimPlatform first(session);
        SimPlatform second(session);
        second.world().pid = 200;
        second.world().bundlePath = "/Users/u/Downloads/Demo.app";
        // Shares the session but has another bundle identifier, so it must stay out of the lists
        // below.
        SimPlatform stranger(session);
        stranger.world().bundleIdentifier = "app.other";
        first.addRunningCopy(512, "/Applications/A.app");
        first.addRunningCopy(907, std::nullopt);
        // Marks the added copy as one that ends when a hand-over is posted. A pid that was not
        // added, such as 1, is refused with false.
        ASSERT_TRUE(first.setCopyQuitsOnHandOver(512));
        EXPECT_FALSE(first.setCopyQuitsOnHandOver(1));

        // Asks afresh at each call, so a second call shows who is still running. A copy without a
        // bundle path is listed with "?".
        auto listed = [&first] {
            std::vector<std::string> entries;
            for (const auto& running : first.runningCopies().runningApplications("app.vesko.demo"))
                entries.push_back(
                    std::to_string(running->processIdentifier()) + " " + running->bundlePath().value_or("?"));
            return entries;
        };
        // Added copies come first, then the session's processes in the order they joined. The
        // asking process, pid 100, is in its own list.
        EXPECT_EQ(listed(),
            (std::vector<std::string> { "512 /Applications/A.app", "907 ?", "100 /Applications/Demo.app",
                "200 /Users/u/Downloads/Demo.app" }));

        // Keeps the handles from before the terminations. Index 0 is 512, 1 is 907, 2 is this
        // process and 3 is the second platform, and the handles must go on answering
        // isTerminated() once their copies have left the list.
        std::vector<std::shared_ptr<RunningApplication>> running
            = first.runningCopies().runningApplications("app.vesko.demo");
        int secondRan = 0;
        // Left pending on purpose: after the forced end, advancing the second platform must not
        // run it.
        second.runLoop().dispatchAfter(1, [&] { ++secondRan; });

        // A hand-over post ends the copy that quits on it, and only that one.
        first.distributedNotificationCenter().post("note", "app.vesko.demo", std::nullopt);
        EXPECT_TRUE(running[0]->isTerminated());
        EXPECT_FALSE(running[1]->isTerminated());

        // Ends a real simulated process first and an added copy next. The trace of the process
        // that forced them lists the two pids in this order.
        running[3]->forceTerminate();
        running[1]->forceTerminate();
        EXPECT_TRUE(second.ended());
        EXPECT_TRUE(running[3]->isTerminated());
        EXPECT_TRUE(running[1]->isTerminated());
        second.advance(2);
        EXPECT_EQ(secondRan, 0);
        EXPECT_EQ(first.trace().lines("force-terminate"),
            (std::vector<std::string> { "force-terminate: 200", "force-terminate: 907" }));
        // 512 left through the hand-over, 907 and 200 by force. Ended copies drop out of a new
        // query, which leaves the asking process.
        EXPECT_EQ(listed(), (std::vector<std::string> { "100 /Applications/Demo.app" }));
    }

    // Runs two real applications against each other. The older one must be launched first, so that
    // it is already listening when the newer one announces itself during its launch.
    TEST(SharedSession, TwoApplicationsHandOverAndWriteOneLogFile)
    {
        auto session = std::make_shared<Session>();
        SimPlatform older(session);
        older.world().uptime = 5000;
        std::shared_ptr<WallpaperApp> olderApp = WallpaperApp::make(older);
        older.application().setActivationPolicyAccessory();
        // The delegate is passed as a raw pointer, so the local shared_ptr has to keep the
        // application alive for as long as the platform may call it.
        older.application().setDelegate(olderApp.get());
        ASSERT_TRUE(older.launch());

        SimPlatform newer(session);
        newer.world().pid = 200;
        newer.world().uptime = 5000;
        std::shared_ptr<WallpaperApp> newerApp = WallpaperApp::make(newer);
        newer.application().setActivationPolicyAccessory();
        newer.application().setDelegate(newerApp.get());
        ASSERT_TRUE(newer.launch());

        // The hand-over is complete within newer.launch(): the older process has ended without its
        // own clock being advanced.
        EXPECT_TRUE(older.ended());
        EXPECT_EQ(
            lastOf(older.trace().lines("log"), "log lines"), "log: a newer copy started (200); quitting");
        // Gives the newer copy time in which it could still force the older one out. As the older
        // copy quit by itself, no force-terminate line may appear.
        newer.advance(1.5);
        EXPECT_TRUE(newer.trace().lines("force-terminate").empty());
        EXPECT_FALSE(newer.ended());

        // Reads the file itself and not the two traces, because only the file shows how the lines
        // of both processes follow each other. Each line is passed alone to logEntryLines, so
        // front() is its text without the time stamp.
        std::vector<std::string> fileLines;
        std::istringstream file(readText(session->logsDirectory() / "Demo.log"));
        for (std::string line; std::getline(file, line);)
            fileLines.push_back(logEntryLines(line).front());
        // The first launch line is the older copy's and the second the newer's. The newer one then
        // names the copy it is closing, and the older one's farewell comes last.
        EXPECT_EQ(fileLines,
            (std::vector<std::string> {
                "launch 1.4 from /Applications/Demo.app view shot paused false login false",
                "launch 1.4 from /Applications/Demo.app view shot paused false login false",
                "closing 1 other running copies: 100 /Applications/Demo.app",
                "a newer copy started (200); quitting" }));
    }

    TEST(SimApplication, RunLaunchesOnceAndReturnsForTheEntryPoint)
    {
        SimPlatform platform;
        // The simulated run returns as soon as the launch is done, so the entry point gives its
        // exit status without having to be stopped.
        EXPECT_EQ(runWallpaperApp(platform), 0);
        EXPECT_TRUE(platform.simApplication().isAccessory());
        EXPECT_TRUE(platform.simApplication().launched());
        EXPECT_EQ(platform.trace().lines("log").front(),
            "log: launch 1.4 from /Applications/Demo.app view shot paused false login false");
        // A second launch is refused with false, and runWallpaperApp has already used the first.
        EXPECT_FALSE(platform.launch());

        // With no screen the launch ends the application, and the entry returns a failure.
        SimPlatform noScreen;
        // The world must be changed before the launch, which is when the application finds that it
        // has no screen.
        noScreen.world().screens.clear();
        EXPECT_EQ(runWallpaperApp(noScreen), 1);
        EXPECT_EQ(noScreen.trace().lines("terminate").size(), 1u);
    }

    // runModal does not wait: it takes the next queued answer and writes an alert line and an
    // answer line. A queued answer has two flags, the second button and the tick, which take
    // effect only where the alert has such a button or box.
    TEST(Alerts, AnsweredFromTheQueueWithWhatTheAlertOffers)
    {
        const Alert twoButtonsWithBox { "Demo is on", "Info", { "OK", "Show Me" }, true,
            "Don't show this again" };
        const Alert twoButtons { "Demo is already on", "Info", { "OK", "Show Me" }, false, "" };
        // An empty button list stands for the platform's single default button, which the trace
        // prints as OK and the answer reports as button 0.
        const Alert noButton { "Open at Login", "It failed", {}, false, "" };
        // A null alertLine means that the alert line is not compared, because an earlier case with
        // the same alert already checks it.
        struct Case {
            const char* what;
            std::optional<QueuedAnswer> queued;
            Alert alert;
            std::size_t button;
            bool suppression;
            const char* alertLine;
            const char* answerLine;
        };
        // The two flags are independent: { false, true } gives button 0 with the tick set. In the
        // fourth case the tick is queued but the alert has no box, so suppression stays false and
        // the answer line has no "ticked".
        const Case cases[] = {
            { "nothing queued", std::nullopt, twoButtonsWithBox, 0, false,
                "alert: Demo is on / Info / OK, Show Me / box Don't show this again", "answer: OK" },
            { "second button, ticked", QueuedAnswer { true, true }, twoButtonsWithBox, 1, true, nullptr,
                "answer: Show Me ticked" },
            { "first button, ticked", QueuedAnswer { false, true }, twoButtonsWithBox, 0, true, nullptr,
                "answer: OK ticked" },
            { "a tick without a box", QueuedAnswer { true, true }, twoButtons, 1, false,
                "alert: Demo is already on / Info / OK, Show Me", "answer: Show Me" },
            { "the platform's one button", QueuedAnswer { true, false }, noButton, 0, false,
                "alert: Open at Login / It failed / OK", "answer: OK" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SimPlatform platform;
            // With nothing queued the first button is taken without a tick, so a scenario that is
            // silent about alerts still runs on.
            if (c.queued)
                platform.world().alertAnswers.push_back(*c.queued);
            AlertAnswer answer = platform.application().runModal(c.alert);
            EXPECT_EQ(answer.button, c.button);
            EXPECT_EQ(answer.suppressionOn, c.suppression);
            if (c.alertLine) {
                EXPECT_EQ(platform.trace().lines("alert"), (std::vector<std::string> { c.alertLine }));
            }
            EXPECT_EQ(platform.trace().lines("answer"), (std::vector<std::string> { c.answerLine }));
            // The answer must be used up even where part of it had no effect, or it would leak
            // into the next alert.
            EXPECT_TRUE(platform.world().alertAnswers.empty());
        }

        // Queued answers are used one per alert, in order.
        SimPlatform platform;
        // Two answers for three alerts: the first gives button 1, the second button 0, and the
        // third alert finds the queue empty and falls back to button 0.
        platform.world().alertAnswers = { QueuedAnswer { true, false }, QueuedAnswer { false, false } };
        EXPECT_EQ(platform.application().runModal(twoButtons).button, 1u);
        EXPECT_EQ(platform.application().runModal(twoButtons).button, 0u);
        EXPECT_EQ(platform.application().runModal(twoButtons).button, 0u);
    }

    // First checks how an entry is split into lines, then that the trace follows what is really
    // written to the log files in the Logs folder.
    TEST(LogLines, TakenFromWhatLandsInTheLogsFolderWithoutTheTimeStamp)
    {
        struct Case {
            const char* text;
            std::vector<std::string> lines;
        };
        // The stamp is cut off only in its exact form: date, T, time to the second, then Z or a
        // signed offset, then a space. Fractions of a second, a blank in place of the T or a
        // missing space leave the line whole. A stamp with nothing after it gives one empty line,
        // not none.
        const Case cases[] = {
            { "2025-01-01T00:00:00Z launch 1.4\n", { "launch 1.4" } },
            { "2025-06-30T23:59:59+02:00 rate 60\n", { "rate 60" } },
            { "2025-06-30T23:59:59-09:30 two\nlines\n", { "two", "lines" } },
            { "2025-01-01T00:00:00Z \n", { "" } },
            // A line the stamp does not begin shows whole, so a broken stamp is visible.
            { "2025-01-01 00:00:00Z rate 60\n", { "2025-01-01 00:00:00Z rate 60" } },
            { "2025-01-01T00:00:00.000Z rate 60\n", { "2025-01-01T00:00:00.000Z rate 60" } },
            { "2025-01-01T00:00:00Zrate\n", { "2025-01-01T00:00:00Zrate" } },
            { "no line end", { "no line end" } },
            // A later line of the same entry keeps what looks like a stamp.
            { "2025-01-01T00:00:00Z a\n2025-01-01T00:00:00Z b\n", { "a", "2025-01-01T00:00:00Z b" } },
        };
        for (const Case& c : cases)
            EXPECT_EQ(logEntryLines(c.text), c.lines) << c.text;

        SimPlatform platform;
        FileSystem& files = platform.fileSystem();
        const std::filesystem::path log = platform.logsDirectory() / "Demo.log";
        // Appending does not create the file. The failed write must not show in the trace either,
        // so "lost" is missing from the lines checked below.
        EXPECT_FALSE(files.appendToFile(log, bytesOf("2025-01-01T00:00:00Z lost\n")));
        EXPECT_TRUE(files.writeFile(log, bytesOf("2025-01-01T00:00:00Z first\n")));
        EXPECT_TRUE(files.appendToFile(log, bytesOf("2025-01-01T00:00:01Z second\n")));
        // This write succeeds but lies outside the Logs folder, so it adds no log line.
        EXPECT_TRUE(files.writeFile(
            platform.homeDirectory() / "elsewhere.log", bytesOf("2025-01-01T00:00:00Z no\n")));
        EXPECT_EQ(platform.trace().lines("log"), (std::vector<std::string> { "log: first", "log: second" }));
        EXPECT_EQ(readText(log), "2025-01-01T00:00:00Z first\n2025-01-01T00:00:01Z second\n");
        // The stamp takes 20 bytes, then come a space, the word and a line end: 27 bytes for
        // "first" and 28 for "second", 55 together.
        EXPECT_EQ(files.fileSize(log), 55u);

        // Rotation: the move refuses an occupied place, the removal of nothing fails.
        const std::filesystem::path old = platform.logsDirectory() / "Demo.old.log";
        EXPECT_FALSE(files.removeItem(old));
        EXPECT_TRUE(files.moveItem(log, old));
        EXPECT_FALSE(files.fileSize(log));
        // Puts a new file at the old path, so that the next move has a source and can fail only
        // because its destination is taken.
        EXPECT_TRUE(files.writeFile(log, bytesOf("x")));
        EXPECT_FALSE(files.moveItem(log, old));

        // Without the Logs folder nothing can be written, and nothing is created.
        ASSERT_TRUE(platform.setLogsFolderPresent(false));
        EXPECT_FALSE(files.writeFile(log, bytesOf("2025-01-01T00:00:00Z gone\n")));
        EXPECT_FALSE(std::filesystem::exists(platform.logsDirectory()));
    }

    // A handler that answers as told, to see what the task makes of it.
    class ScriptedHandler final : public SchemeHandler {
    public:
        // Must be set before a request is sent, because calling an empty std::function throws.
        // Each part of the test below puts in a new script.
        std::function<void(SchemeTask&)> answer;
        void startURLSchemeTask(SchemeTask& task) override { answer(task); }
        void stopURLSchemeTask(SchemeTask&) override { }
    };

    // Drives one handler through a full answer, a failure, calls in the wrong order and an answer
    // that comes late, and reads the outcome from the trace.
    TEST(SchemeTasks, OneLinePerOutcomeAndAWarningForCallsOutOfOrder)
    {
        SimPlatform platform;
        auto handler = std::make_shared<ScriptedHandler>();
        // The returned view is not kept here. sendSchemeRequest still reaches the handler
        // registered with it.
        platform.makeWebView(
            { 0, 0, 10, 10 }, WebViewConfiguration { .schemeHandler = handler, .scheme = "nimbrel" });
        // The headers are given in another order than the trace prints them: Content-Type and
        // Content-Length come first there, whatever their place in this list.
        const HttpResponse response { "nimbrel://app/a?x=1", 200, "HTTP/1.1",
            { { "Cache-Control", "no-cache" }, { "Content-Type", "text/html" }, { "Content-Length", "2" },
                { "Access-Control-Allow-Origin", "*" } } };

        handler->answer = [&](SchemeTask& task) {
            EXPECT_EQ(task.requestUrl(), "nimbrel://app/a?x=1");
            task.didReceiveResponse(response);
            task.didReceiveData({ 'h', 'i' });
            task.didFinish();
        };
        // The handler answers inside this call, so the task has already ended when it is returned.
        // Its body holds the bytes received.
        std::shared_ptr<SimSchemeTask> task = platform.sendSchemeRequest("nimbrel://app/a?x=1");
        ASSERT_TRUE(task);
        EXPECT_TRUE(task->ended());
        EXPECT_EQ(task->body, (std::vector<std::uint8_t> { 'h', 'i' }));
        // One line for the whole answer, written at the finish. data=2 is the number of bytes
        // received, counted apart from the Content-Length the handler claims, and the digest is
        // that of "hi".
        EXPECT_EQ(platform.trace().lines("response"),
            (std::vector<std::string> {
                "response: 200 Content-Type=text/html Content-Length=2 Cache-Control=no-cache "
                "Access-Control-Allow-Origin=* data=2 "
                "sha256=8f434346648f6b96df89dda901c5176b10a6d83961dd3c1ac88b59b2dc327aa4" }));

        handler->answer = [](SchemeTask& task) {
            // A request without a URL still reaches the handler, which has to cope with nullopt.
            // The failure is traced by its number, -1000 for badURL.
            EXPECT_EQ(task.requestUrl(), std::nullopt);
            task.didFailWithError(UrlError::badURL);
        };
        platform.sendSchemeRequest(std::nullopt);
        EXPECT_EQ(platform.trace().lines("fail"), (std::vector<std::string> { "fail: -1000" }));

        // Data and finish come before a response, and the failure comes after the finish. These
        // calls give three warnings, and the count of response lines stays at the one from the
        // first request.
        handler->answer = [&](SchemeTask& task) {
            task.didReceiveData({});
            task.didFinish();
            task.didFailWithError(UrlError::cannotParseResponse);
        };
        platform.sendSchemeRequest("nimbrel://app/b");
        EXPECT_EQ(platform.trace().lines("warning").size(), 3u);
        EXPECT_EQ(platform.trace().lines("response").size(), 1u);

        // A task the handler keeps stays alive until it ends, and then reports.
        SchemeTask* kept = nullptr;
        handler->answer = [&](SchemeTask& task) { kept = &task; };
        // Assigned to a weak_ptr, so the test itself owns no share of the task. It survives the
        // end of this statement only because the simulation keeps a task that has not ended, which
        // also keeps the raw pointer in kept valid.
        std::weak_ptr<SimSchemeTask> open = platform.sendSchemeRequest("nimbrel://app/later");
        ASSERT_FALSE(open.expired());
        kept->didFailWithError(UrlError::badURL);
        EXPECT_EQ(lastOf(platform.trace().lines("fail"), "fail lines"), "fail: -1000");
    }

    // Checks the printed form of a menu and then the way back: an entry chosen by title reaches
    // the delegate as an index into the entries shown.
    TEST(StatusMenu, PrintedWithTheMarksOfEachEntry)
    {
        SimPlatform platform;
        std::shared_ptr<UpdateController> updater = platform.makeUpdateController();
        // The core's side: it runs the check itself, and records every other action.
        struct Target final : MenuDelegate {
            std::vector<MenuEntry> entries;
            UpdateController* updater = nullptr;
            std::vector<std::string> got;
            void menuWillOpen() override { }
            void menuEntryChosen(std::size_t index) override
            {
                if (entries.at(index).command == "checkForUpdates")
                    updater->checkForUpdates();
                else
                    got.push_back(entries.at(index).command);
            }
        } target;
        // Must be set before an entry is chosen, since menuEntryChosen calls through this pointer
        // without testing it.
        target.updater = updater.get();
        target.entries = {
            { .title = "Demo 1.4", .enabled = false },
            { .kind = MenuItemKind::separator },
            { .kind = MenuItemKind::check,
                .title = "Open at Login",
                .command = "toggleLogin",
                .checked = true },
            { .title = "Check for Updates…", .command = "checkForUpdates" },
            { .title = "Reload Wallpaper", .command = "reload", .enabled = false },
            { .title = "Quit Demo", .command = "quit", .keyEquivalent = "q" },
        };
        std::shared_ptr<Menu> menu = platform.makeMenu();
        menu->setDelegate(&target);
        menu->show(target.entries);
        platform.makeStatusItem()->setMenu(menu);

        // Opening the menu prints it. The result is empty when there is no menu to open, hence the
        // ASSERT before the lines are compared.
        std::optional<std::vector<std::string>> lines = platform.openMenu();
        ASSERT_TRUE(lines);
        EXPECT_EQ(platform.trace().lines("menu"),
            (std::vector<std::string> { "menu: 1 Demo 1.4 disabled", "menu: 2 -", "menu: 3 Open at Login on",
                "menu: 4 Check for Updates… target=updater", "menu: 5 Reload Wallpaper disabled",
                "menu: 6 Quit Demo key=q" }));

        // The title must match an entry in full. A disabled entry is told apart from an unknown
        // title, so a scenario can report which of the two went wrong.
        EXPECT_EQ(platform.chooseMenuEntry("Open at Login"), MenuChoice::sent);
        EXPECT_EQ(platform.chooseMenuEntry("Check for Updates…"), MenuChoice::sent);
        EXPECT_EQ(platform.chooseMenuEntry("Reload Wallpaper"), MenuChoice::disabled);
        EXPECT_EQ(platform.chooseMenuEntry("Demo 1.4"), MenuChoice::disabled);
        EXPECT_EQ(platform.chooseMenuEntry("Nothing"), MenuChoice::noEntry);
        // Of five choices, one is recorded: the update check went to the updater, and the two
        // disabled entries and the unknown title did not reach the delegate.
        EXPECT_EQ(target.got, (std::vector<std::string> { "toggleLogin" }));
        EXPECT_EQ(
            platform.trace().lines("updates"), (std::vector<std::string> { "updates: check-for-updates" }));
    }

    // Quotes and # have a meaning only where a word begins. Inside a word they are ordinary
    // characters, which keeps URLs with a fragment whole.
    TEST(ScenarioWords, SplitOnBlanksWithQuotedWordsAndComments)
    {
        struct Case {
            const char* line;
            std::vector<std::string> words;
            // Left out in most rows, which then expect no error.
            bool unbalanced = false;
        };
        // In quotes, a backslash escapes only a quote or another backslash: \" becomes a quote,
        // while \s and \n keep their backslash. An empty pair of quotes is a word of its own, and
        // a closing quote ends the word, so "one"two gives two words. In the last row the final
        // quote is escaped, so the word stays open.
        const Case cases[] = {
            { "", {} },
            { "   \t ", {} },
            { "# a comment", {} },
            { "set  uptime\t179.9  # trailing", { "set", "uptime", "179.9" } },
            { "menu choose \"Show Wallpaper\"", { "menu", "choose", "Show Wallpaper" } },
            { R"(page failed "a \"b\" \\ c")", { "page", "failed", R"(a "b" \ c)" } },
            { R"(x "back\slash\n")", { "x", R"(back\slash\n)" } },
            { "set default wallpaperView \"\"", { "set", "default", "wallpaperView", "" } },
            { "\"#not a comment\" b", { "#not a comment", "b" } },
            { "request nimbrel://app/a#frag", { "request", "nimbrel://app/a#frag" } },
            { "\"one\"two", { "one", "two" } },
            { "un\"quoted", { "un\"quoted" } },
            { "page failed \"open", {}, true },
            { R"(page failed "escaped end\")", {}, true },
        };
        for (const Case& c : cases) {
            scenario::SplitLine split = scenario::splitWords(c.line);
            // Words are compared for the unbalanced lines too: such a line must give no words at
            // all, not those read before the open quote.
            EXPECT_EQ(split.words, c.words) << c.line;
            EXPECT_EQ(split.error.has_value(), c.unbalanced) << c.line;
        }
    }

} // namespace
} // namespace vesko::platform::sim
