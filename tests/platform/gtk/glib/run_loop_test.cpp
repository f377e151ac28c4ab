// Work on a thread of its own: its completion comes back to the main loop, and dropping the
// handle stops the work, waits for it and keeps its completion from running.
#include "platform/gtk/glib/run_loop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vesko::platform::gtk {
namespace {

    // Runs the default main context until `until` holds or 20 s have passed.
    template <typename Predicate> bool iterateUntil(Predicate until)
    {
        const gint64 deadline = g_get_monotonic_time() + 20 * G_TIME_SPAN_SECOND;
        while (!until() && g_get_monotonic_time() < deadline)
            g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
        return until();
    }

    TEST(BackgroundWork, TheWorkRunsOnAThreadAndItsCompletionOnTheLoop)
    {
        GtkRunLoop loop;
        const std::thread::id main = std::this_thread::get_id();
        std::thread::id worker;
        std::optional<std::thread::id> completedOn;
        std::unique_ptr<BackgroundWork> work
            = loop.runInBackground([&worker](std::stop_token) { worker = std::this_thread::get_id(); },
                [&completedOn] { completedOn = std::this_thread::get_id(); });
        EXPECT_FALSE(completedOn); // never during the call
        ASSERT_TRUE(iterateUntil([&] { return completedOn.has_value(); }));
        EXPECT_NE(worker, main);
        EXPECT_EQ(*completedOn, main);
    }

    TEST(BackgroundWork, DroppingTheHandleStopsTheWorkAndItsCompletion)
    {
        GtkRunLoop loop;
        std::atomic<bool> started = false;
        std::atomic<bool> stopped = false;
        bool completed = false;
        std::unique_ptr<BackgroundWork> work = loop.runInBackground(
            [&](std::stop_token stop) {
                started = true;
                while (!stop.stop_requested())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                stopped = true;
            },
            [&completed] { completed = true; });
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        work.reset();
        EXPECT_TRUE(stopped); // the drop waited for the work to return
        // Its completion, queued on the loop as the work returned, does not run.
        for (int i = 0; i < 100; ++i)
            g_main_context_iteration(nullptr, FALSE);
        EXPECT_FALSE(completed);
    }

    TEST(BackgroundWork, AFailureOfTheWorkIsReportedOnTheLoopAndTheCompletionStillRuns)
    {
        GtkRunLoop loop;
        std::vector<std::string> reported;
        loop.setReport([&reported](const std::string& line) { reported.push_back(line); });
        bool completed = false;
        std::unique_ptr<BackgroundWork> work
            = loop.runInBackground([](std::stop_token) { throw std::runtime_error("the disk went away"); },
                [&completed] { completed = true; });
        ASSERT_TRUE(iterateUntil([&] { return completed; }));
        EXPECT_EQ(reported,
            (std::vector<std::string> { "work on a thread of its own failed: the disk went away" }));
    }

} // namespace
} // namespace vesko::platform::gtk
