#include "platform/sim/run_loop.h"

#include <cmath>
#include <limits>

namespace vesko::platform::sim {

namespace {

    constexpr double kTicksPerSecond = 1e6;
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

    // Foundation runs a timer with a non-positive interval every 0.1 ms instead; a repeating
    // timer of interval 0 would otherwise never let the clock move.
    constexpr double kShortestTimerInterval = 0.0001;

    std::int64_t ticks(double seconds)
    {
        if (!(seconds > 0))
            return 0;
        double value = std::round(seconds * kTicksPerSecond);
        if (value >= static_cast<double>(kNever))
            return kNever;
        return static_cast<std::int64_t>(value);
    }

    std::int64_t later(std::int64_t now, std::int64_t delay)
    {
        return delay > kNever - now ? kNever : now + delay;
    }

} // namespace

struct VirtualRunLoop::TimerState {
    std::int64_t interval = 0;
    bool repeats = false;
    bool valid = true;
    std::function<void()> block;
};

class VirtualRunLoop::SimTimer final : public Timer {
public:
    SimTimer(Trace& trace, std::shared_ptr<TimerState> state)
        : m_trace(trace)
        , m_state(std::move(state))
    {
    }

    void invalidate() override
    {
        m_trace.call("timer.invalidate");
        m_state->valid = false;
        // An invalidated timer lets go of its block, and with it whatever the block holds.
        m_state->block = nullptr;
    }

private:
    Trace& m_trace;
    std::shared_ptr<TimerState> m_state;
};

VirtualRunLoop::VirtualRunLoop(Trace& trace)
    : m_trace(trace)
{
}

std::shared_ptr<Timer> VirtualRunLoop::scheduleTimer(
    double interval, bool repeats, std::function<void()> block)
{
    m_trace.call("runLoop.scheduleTimer", interval, repeats ? "repeats" : "once");
    auto state = std::make_shared<TimerState>();
    state->interval = ticks(interval > 0 ? interval : kShortestTimerInterval);
    state->repeats = repeats;
    state->block = std::move(block);
    schedule(later(m_now, state->interval), Step { state, nullptr });
    return std::make_shared<SimTimer>(m_trace, state);
}

void VirtualRunLoop::dispatchAfter(double delay, std::function<void()> work)
{
    m_trace.call("runLoop.dispatchAfter", delay);
    schedule(later(m_now, ticks(delay)), Step { nullptr, std::move(work) });
}

void VirtualRunLoop::dispatchAsync(std::function<void()> work)
{
    m_trace.call("runLoop.dispatchAsync");
    m_tasks.push_back(std::move(work));
}

namespace {
    // Dropped before its task has run, the work never runs.
    class SimBackgroundWork final : public BackgroundWork {
    public:
        explicit SimBackgroundWork(std::shared_ptr<bool> dropped)
            : m_dropped(std::move(dropped))
        {
        }
        ~SimBackgroundWork() override { *m_dropped = true; }

    private:
        std::shared_ptr<bool> m_dropped;
    };
} // namespace

std::unique_ptr<BackgroundWork> VirtualRunLoop::runInBackground(
    std::function<void(std::stop_token)> work, std::function<void()> done)
{
    m_trace.call("runLoop.runInBackground");
    auto dropped = std::make_shared<bool>(false);
    m_tasks.push_back([dropped, work = std::move(work), done = std::move(done)] {
        if (*dropped)
            return;
        work({});
        if (!*dropped)
            done();
    });
    return std::make_unique<SimBackgroundWork>(std::move(dropped));
}

double VirtualRunLoop::elapsed() const
{
    return static_cast<double>(m_now) / kTicksPerSecond;
}

void VirtualRunLoop::schedule(std::int64_t due, Step step)
{
    m_steps.emplace(Key { due, m_nextOrder++ }, std::move(step));
}

void VirtualRunLoop::advance(double seconds)
{
    runTasks();
    const std::int64_t target = later(m_now, ticks(seconds));
    while (!m_stopped && !m_steps.empty() && m_steps.begin()->first.first <= target) {
        auto first = m_steps.begin();
        Step step = std::move(first->second);
        m_now = first->first.first;
        m_steps.erase(first);
        runStep(step);
        runTasks();
    }
    if (!m_stopped)
        m_now = target;
}

void VirtualRunLoop::runStep(Step& step)
{
    if (!step.timer) {
        m_trace.event("delayed step at", elapsed());
        step.work();
        return;
    }
    std::shared_ptr<TimerState> timer = std::move(step.timer);
    if (!timer->valid)
        return;
    m_trace.event("timer fired at", elapsed());
    if (!timer->repeats)
        timer->valid = false;
    // The block runs from a copy: it may invalidate its own timer, which drops the original.
    std::function<void()> block = timer->block;
    if (block)
        block();
    if (timer->repeats && timer->valid)
        schedule(later(m_now, timer->interval), Step { timer, nullptr });
    else
        timer->block = nullptr;
}

void VirtualRunLoop::runTasks()
{
    while (!m_stopped && !m_tasks.empty()) {
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_trace.event("main-thread task");
        task();
    }
}

void VirtualRunLoop::stop()
{
    // The steps and tasks are kept, not destroyed: stop() is called from inside the core's
    // code, and what they hold may be the very object that is running.
    m_stopped = true;
}

void VirtualRunLoop::discard()
{
    // Moved out first: destroying what a step holds may schedule nothing, but must not see a
    // half-cleared queue either.
    auto steps = std::move(m_steps);
    auto tasks = std::move(m_tasks);
    m_steps.clear();
    m_tasks.clear();
}

std::size_t VirtualRunLoop::scheduledCount() const
{
    if (m_stopped)
        return 0;
    std::size_t count = 0;
    for (const auto& [key, step] : m_steps) {
        if (!step.timer || step.timer->valid)
            ++count;
    }
    return count;
}

} // namespace vesko::platform::sim
