#include "platform/gtk/glib/run_loop.h"

#include "platform/gtk/glib/gobject_ptr.h"

#include <cmath>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

namespace vesko::platform::gtk {

namespace {
    // What a timer's source and its handle share; the source owns one reference, the handle one.
    struct TimerState {
        std::function<void()> block;
        bool repeats = false;
        guint source = 0; // 0 once the timer has fired for good or been stopped
    };

    class GtkTimer final : public Timer {
    public:
        explicit GtkTimer(std::shared_ptr<TimerState> state)
            : m_state(std::move(state))
        {
        }
        void invalidate() override
        {
            if (guint source = std::exchange(m_state->source, 0))
                g_source_remove(source);
        }

    private:
        std::shared_ptr<TimerState> m_state;
    };

    gboolean fireTimer(gpointer data)
    {
        // The block may stop its own timer; the state stays alive through the source's reference.
        TimerState& state = *unboxed<std::shared_ptr<TimerState>>(data);
        state.block();
        if (!state.repeats || state.source == 0) {
            state.source = 0;
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }

    gboolean runOnce(gpointer data)
    {
        unboxed<std::function<void()>>(data)();
        return G_SOURCE_REMOVE;
    }

    // What a thread's work and its handle share. `done`, `dropped` and `report` are used on the
    // main thread only: the thread hands its completion, and any failure, over through the loop.
    struct WorkState {
        std::function<void()> done;
        bool dropped = false;
        std::function<void(const std::string&)> report;
        std::string failure; // written by the thread before it hands over
    };

    gboolean finishWork(gpointer data)
    {
        WorkState& state = *unboxed<std::shared_ptr<WorkState>>(data);
        if (!state.failure.empty() && state.report)
            state.report("work on a thread of its own failed: " + state.failure);
        if (!state.dropped) {
            std::function<void()> call = std::move(state.done);
            state.done = nullptr;
            if (call)
                call();
        }
        return G_SOURCE_REMOVE;
    }

    class GtkBackgroundWork final : public BackgroundWork {
    public:
        GtkBackgroundWork(std::shared_ptr<WorkState> state, std::function<void(std::stop_token)> work)
            : m_state(std::move(state))
        {
            auto run = [state = m_state, work = std::move(work)](std::stop_token stop) {
                try {
                    work(std::move(stop));
                } catch (const std::exception& error) {
                    state->failure = error.what();
                } catch (...) {
                    state->failure = "no reason given";
                }
                g_idle_add_full(G_PRIORITY_DEFAULT, finishWork, box(std::shared_ptr<WorkState>(state)),
                    freeBoxed<std::shared_ptr<WorkState>>);
            };
            try {
                m_thread = std::jthread(run);
            } catch (const std::system_error&) {
                // No thread to be had: the work runs here, and completes from the loop as ever.
                run({});
            }
        }
        ~GtkBackgroundWork() override
        {
            m_state->dropped = true;
            m_thread.request_stop();
            // The jthread waits for the work to return.
        }

    private:
        std::shared_ptr<WorkState> m_state;
        std::jthread m_thread;
    };

    guint milliseconds(double seconds)
    {
        return seconds <= 0 ? 0 : static_cast<guint>(std::lround(seconds * 1000.0));
    }
} // namespace

std::shared_ptr<Timer> GtkRunLoop::scheduleTimer(double interval, bool repeats, std::function<void()> block)
{
    auto state = std::make_shared<TimerState>();
    state->block = std::move(block);
    state->repeats = repeats;
    gpointer sourceReference = box(std::shared_ptr<TimerState>(state));
    // Long repeating timers only bound how stale a reading may get; whole-second timers let the
    // loop fold their wake-ups together with other sources'.
    bool coarse = repeats && interval >= 10.0 && std::floor(interval) == interval;
    state->source = coarse ? g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, static_cast<guint>(interval),
                        fireTimer, sourceReference, freeBoxed<std::shared_ptr<TimerState>>)
                           : g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds(interval), fireTimer,
                               sourceReference, freeBoxed<std::shared_ptr<TimerState>>);
    return std::make_shared<GtkTimer>(std::move(state));
}

void GtkRunLoop::dispatchAfter(double delay, std::function<void()> work)
{
    g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds(delay), runOnce, box(std::move(work)),
        freeBoxed<std::function<void()>>);
}

void GtkRunLoop::dispatchAsync(std::function<void()> work)
{
    g_idle_add_full(G_PRIORITY_DEFAULT, runOnce, box(std::move(work)), freeBoxed<std::function<void()>>);
}

std::unique_ptr<BackgroundWork> GtkRunLoop::runInBackground(
    std::function<void(std::stop_token)> work, std::function<void()> done)
{
    auto state = std::make_shared<WorkState>();
    state->done = std::move(done);
    state->report = m_report;
    return std::make_unique<GtkBackgroundWork>(std::move(state), std::move(work));
}

} // namespace vesko::platform::gtk
