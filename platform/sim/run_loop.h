// The main run loop on a virtual clock. Nothing runs on its own: time moves only in advance(),
// and tasks handed to dispatchAsync run when the port has delivered an event and the core's
// handler has returned, as they would once the real loop regains control.
#pragma once

#include "platform/platform.h"
#include "platform/sim/trace.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace vesko::platform::sim {

class VirtualRunLoop final : public RunLoop {
public:
    explicit VirtualRunLoop(Trace& trace);

    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, std::function<void()> block) override;
    void dispatchAfter(double delay, std::function<void()> work) override;
    void dispatchAsync(std::function<void()> work) override;
    // The work and then `done` run together as one main-thread task: the virtual clock does not
    // move while a thread works.
    std::unique_ptr<BackgroundWork> runInBackground(
        std::function<void(std::stop_token)> work, std::function<void()> done) override;

    // Seconds of virtual time since the loop was made.
    double elapsed() const;

    // Moves the clock forward by `seconds`, running every timer firing and delayed step due at
    // or before the new time: in time order, equal times in the order they were scheduled,
    // each with the clock standing at its due time and followed by the tasks it started.
    void advance(double seconds);

    // Runs the queued main-thread tasks, and the tasks those start, until none is left.
    void runTasks();

    // The process has ended: nothing scheduled runs any more.
    void stop();
    bool stopped() const { return m_stopped; }

    // Drops every scheduled step and queued task, and what they hold, unrun.
    void discard();

    // Timer firings and delayed steps still to come (stopped timers not counted).
    std::size_t scheduledCount() const;

private:
    struct TimerState;
    class SimTimer;
    struct Step {
        std::shared_ptr<TimerState> timer; // a firing of this timer, or
        std::function<void()> work; // a delayed step
    };
    using Key = std::pair<std::int64_t, std::uint64_t>; // due time in microseconds, order

    void schedule(std::int64_t due, Step step);
    void runStep(Step& step);

    Trace& m_trace;
    std::int64_t m_now = 0;
    std::uint64_t m_nextOrder = 0;
    std::map<Key, Step> m_steps;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopped = false;
};

} // namespace vesko::platform::sim
