// The user's session that simulated processes share: its distributed notifications, the list of
// running processes, and the home folder (so processes on one session write one log file).
// Give two SimPlatform instances the same Session to run two copies of the application against
// each other in one test process.
#pragma once

#include "platform/platform.h"
#include "util/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesko::platform::sim {

// One simulated process, as the session sees it.
class SessionMember {
public:
    virtual ~SessionMember() = default;
    virtual std::int32_t processIdentifier() const = 0;
    virtual std::optional<std::string> memberBundleIdentifier() const = 0;
    virtual std::string memberBundlePath() const = 0;
    virtual bool hasEnded() const = 0;
    // The process is killed: it ends at once, without running anything more.
    virtual void forceEnd() = 0;
    // Lets the process's run loop run the tasks a delivery queued.
    virtual void runPendingTasks() = 0;
};

class Session {
public:
    // Makes a temporary home folder with an empty Library/Logs folder in it.
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // False when the home folder could not be made.
    bool ready() const { return m_home.made(); }
    std::filesystem::path homeDirectory() const;
    std::filesystem::path logsDirectory() const;
    // Makes or removes (with its content) the Logs folder; answers whether that worked.
    bool setLogsFolderPresent(bool present);

    // Processes join when they are made and leave when they go. A member is told apart by the
    // serial number join() answers, never by its address or process identifier.
    std::uint64_t join(SessionMember& member);
    void leave(std::uint64_t serial);
    // The member with this serial number, while it is joined; nullptr otherwise.
    SessionMember* member(std::uint64_t serial) const;
    // The joined members that have not ended, in the order they joined, with their serials.
    std::vector<std::pair<std::uint64_t, SessionMember*>> runningMembers() const;

    // `handler` receives every later post with exactly this name and object while the member
    // runs.
    void addObserver(std::uint64_t serial, const std::string& name, const std::string& object,
        std::function<void(const UserInfo&)> handler);
    // Delivers at once to every matching observer of a running member, in the order they were
    // added; after a delivery to a process other than the poster, that process runs the tasks
    // its handler queued. `poster` is 0 for a post from outside every member.
    void post(
        std::uint64_t poster, const std::string& name, const std::string& object, const UserInfo& userInfo);

private:
    struct Observer {
        std::uint64_t serial;
        std::string name;
        std::string object;
        std::function<void(const UserInfo&)> handler;
    };

    TempFolder m_home;
    std::vector<std::pair<std::uint64_t, SessionMember*>> m_members;
    std::vector<Observer> m_observers;
    std::uint64_t m_nextSerial = 1;
};

} // namespace vesko::platform::sim
