/*
 * Answers which applications with a given bundle identifier are running, drawing on two sources:
 * the scripted records in m_copies and the processes joined to the session. runningApplications()
 * puts both in one list, so a caller handles them through the same interface. A scripted copy
 * carries its own terminated flag, which forceTerminate() and handOverPosted() set, while a
 * session process is looked up again by its serial whenever its path or state is asked for.
 */
#include "platform/sim/running_copies.h"

namespace vesko::platform::sim {

namespace {

    // Another process of the session, seen from this one. It follows the member by its serial
    // number, so a process that has gone reads as terminated.
    class SessionApplication final : public RunningApplication {
    public:
        SessionApplication(Trace& trace, Session& session, std::uint64_t serial, std::int32_t pid)
            : m_trace(trace)
            , m_session(session)
            , m_serial(serial)
            , m_pid(pid)
        {
        }

        std::int32_t processIdentifier() const override
        {
            // The pid was copied when the object was made, so it can still be read after the
            // process has left the session.
            m_trace.call("runningApplication.processIdentifier", "->", m_pid);
            return m_pid;
        }

        std::optional<std::string> bundlePath() const override
        {
            SessionMember* member = m_session.member(m_serial);
            std::optional<std::string> path;
            if (member)
                path = member->memberBundlePath();
            m_trace.call("runningApplication.bundlePath", m_pid, "->", path);
            return path;
        }

        bool isTerminated() const override
        {
            SessionMember* member = m_session.member(m_serial);
            // A member that has left and one that is still joined but has ended both read as
            // terminated.
            const bool terminated = !member || member->hasEnded();
            m_trace.call("runningApplication.isTerminated", m_pid, "->", terminated);
            return terminated;
        }

        void forceTerminate() override
        {
            m_trace.record("force-terminate", m_pid);
            // The request is recorded even when the process has already left; then there is
            // nothing more to do.
            if (SessionMember* member = m_session.member(m_serial))
                member->forceEnd();
        }

    private:
        Trace& m_trace;
        Session& m_session;
        std::uint64_t m_serial;
        std::int32_t m_pid;
    };

} // namespace

ScriptedCopy::ScriptedCopy(Trace& trace, std::int32_t pid, std::optional<std::string> bundlePath)
    : m_trace(trace)
    , m_pid(pid)
    , m_bundlePath(std::move(bundlePath))
{
}

std::int32_t ScriptedCopy::processIdentifier() const
{
    m_trace.call("runningApplication.processIdentifier", "->", m_pid);
    return m_pid;
}

std::optional<std::string> ScriptedCopy::bundlePath() const
{
    m_trace.call("runningApplication.bundlePath", m_pid, "->", m_bundlePath);
    return m_bundlePath;
}

bool ScriptedCopy::isTerminated() const
{
    m_trace.call("runningApplication.isTerminated", m_pid, "->", terminated);
    return terminated;
}

void ScriptedCopy::forceTerminate()
{
    m_trace.record("force-terminate", m_pid);
    terminated = true;
}

SimRunningCopies::SimRunningCopies(Trace& trace, const World& world, Session& session)
    : m_trace(trace)
    , m_world(world)
    , m_session(session)
{
}

std::vector<std::shared_ptr<RunningApplication>> SimRunningCopies::runningApplications(
    const std::string& bundleIdentifier) const
{
    std::vector<std::shared_ptr<RunningApplication>> running;
    if (m_world.bundleIdentifier == bundleIdentifier) {
        // The list shares the record itself, so a copy that ends later reads as terminated through
        // a list fetched earlier.
        for (const auto& copy : m_copies) {
            if (!copy->terminated)
                running.push_back(copy);
        }
    }
    // Each call makes new objects, so the same process must be recognised by its pid and not by
    // its pointer. They refer to the trace and the session, which have to outlive them.
    for (const auto& [serial, member] : m_session.runningMembers()) {
        if (member->memberBundleIdentifier() == bundleIdentifier)
            running.push_back(std::make_shared<SessionApplication>(
                m_trace, m_session, serial, member->processIdentifier()));
    }
    m_trace.call("workspace.runningApplications", bundleIdentifier, "->", running.size());
    return running;
}

void SimRunningCopies::addCopy(std::int32_t pid, std::optional<std::string> bundlePath)
{
    m_copies.push_back(std::make_shared<ScriptedCopy>(m_trace, pid, std::move(bundlePath)));
}

ScriptedCopy* SimRunningCopies::copy(std::int32_t pid) const
{
    // With a duplicate pid the copy added first is found. The pointer stays owned by m_copies.
    for (const auto& copy : m_copies) {
        if (copy->pid() == pid)
            return copy.get();
    }
    return nullptr;
}

void SimRunningCopies::handOverPosted(const std::string& bundleIdentifier)
{
    if (m_world.bundleIdentifier != bundleIdentifier)
        return;
    for (const auto& copy : m_copies) {
        // Skipping ended copies keeps a second post from tracing the same quit again.
        if (copy->quitsOnHandOver && !copy->terminated) {
            m_trace.event("copy", copy->pid(), "quits");
            copy->terminated = true;
        }
    }
}

} // namespace vesko::platform::sim
