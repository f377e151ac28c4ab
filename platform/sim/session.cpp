/*
 * Keeps the state that simulated processes share: a temporary home folder, the joined members and
 * their notification observers. Members and observers are tied together by the serial from join(),
 * so a process joins before it observes, and leave() removes both. post() picks the matching
 * observers first and then calls them one by one, checking each receiver again just before its
 * turn.
 */
#include "platform/sim/session.h"

#include <algorithm>
#include <system_error>

namespace vesko::platform::sim {

Session::Session()
    : m_home("vesko-sim-home")
{
    if (ready())
        setLogsFolderPresent(true);
}

std::filesystem::path Session::homeDirectory() const
{
    return m_home.path();
}

std::filesystem::path Session::logsDirectory() const
{
    return m_home.path() / "Library" / "Logs";
}

bool Session::setLogsFolderPresent(bool present)
{
    if (!ready())
        return false;
    std::error_code error;
    // Making a folder that exists or removing one that is absent is no error, so repeating a call
    // also answers true.
    if (present)
        std::filesystem::create_directories(logsDirectory(), error);
    else
        std::filesystem::remove_all(logsDirectory(), error);
    return !error;
}

std::uint64_t Session::join(SessionMember& member)
{
    // Serials start at 1, which leaves 0 for outside posters, and are not reused, so an old serial
    // cannot reach a newer member.
    std::uint64_t serial = m_nextSerial++;
    m_members.emplace_back(serial, &member);
    return serial;
}

void Session::leave(std::uint64_t serial)
{
    std::erase_if(m_members, [serial](const auto& entry) { return entry.first == serial; });
    std::erase_if(m_observers, [serial](const Observer& observer) { return observer.serial == serial; });
}

SessionMember* Session::member(std::uint64_t serial) const
{
    for (const auto& [candidate, member] : m_members) {
        if (candidate == serial)
            return member;
    }
    return nullptr;
}

std::vector<std::pair<std::uint64_t, SessionMember*>> Session::runningMembers() const
{
    std::vector<std::pair<std::uint64_t, SessionMember*>> running;
    for (const auto& entry : m_members) {
        if (!entry.second->hasEnded())
            running.push_back(entry);
    }
    return running;
}

void Session::addObserver(std::uint64_t serial, const std::string& name, const std::string& object,
    std::function<void(const UserInfo&)> handler)
{
    m_observers.push_back(Observer { serial, name, object, std::move(handler) });
}

void Session::post(
    std::uint64_t poster, const std::string& name, const std::string& object, const UserInfo& userInfo)
{
    // A handler may add observers, or end its process; the deliveries are those that matched
    // when the post was made.
    std::vector<Observer> matching;
    for (const Observer& observer : m_observers) {
        if (observer.name == name && observer.object == object)
            matching.push_back(observer);
    }
    for (const Observer& observer : matching) {
        SessionMember* receiver = member(observer.serial);
        if (!receiver || receiver->hasEnded())
            continue;
        observer.handler(userInfo);
        // The member is looked up again because the handler may have made it leave, and receiver
        // would then be stale. If member 1 posts and members 1 and 2 observe, only 2 runs its
        // tasks here; those of 1 stay queued.
        if (observer.serial != poster && member(observer.serial))
            receiver->runPendingTasks();
    }
}

} // namespace vesko::platform::sim
