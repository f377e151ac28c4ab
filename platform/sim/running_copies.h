// The running applications: copies that a scenario makes up, and the other simulated processes
// on the same session.
#pragma once

#include "platform/platform.h"
#include "platform/sim/session.h"
#include "platform/sim/trace.h"
#include "platform/sim/world.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesko::platform::sim {

// A copy that is only a record: it runs no code, but it can be set to quit when it hears the
// hand-over notification, and it can be force-terminated.
class ScriptedCopy final : public RunningApplication {
public:
    ScriptedCopy(Trace& trace, std::int32_t pid, std::optional<std::string> bundlePath);

    std::int32_t processIdentifier() const override;
    std::optional<std::string> bundlePath() const override;
    bool isTerminated() const override;
    void forceTerminate() override;

    // The identifier without a record of the read.
    std::int32_t pid() const { return m_pid; }

    bool quitsOnHandOver = false;
    bool terminated = false;

private:
    Trace& m_trace;
    std::int32_t m_pid;
    std::optional<std::string> m_bundlePath;
};

class SimRunningCopies final : public RunningCopies {
public:
    SimRunningCopies(Trace& trace, const World& world, Session& session);

    // The scripted copies, when they have the asked identifier (they share the world's), then
    // the running processes of the session with that identifier, the own one included; copies
    // that have ended are not listed.
    std::vector<std::shared_ptr<RunningApplication>> runningApplications(
        const std::string& bundleIdentifier) const override;

    // Adds a scripted copy after those already there.
    void addCopy(std::int32_t pid, std::optional<std::string> bundlePath);
    // The scripted copy with this process identifier; nullptr when there is none.
    ScriptedCopy* copy(std::int32_t pid) const;
    // The process posted a distributed notification for `bundleIdentifier`: the copies that
    // quit on a hand-over end now.
    void handOverPosted(const std::string& bundleIdentifier);

private:
    Trace& m_trace;
    const World& m_world;
    Session& m_session;
    std::vector<std::shared_ptr<ScriptedCopy>> m_copies;
};

} // namespace vesko::platform::sim
