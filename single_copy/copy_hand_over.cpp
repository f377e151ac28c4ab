/*
 * Leaves one copy of the bundle running. The starting copy lists the others, posts a notification
 * carrying its own process id, and 1.5 seconds later ends those still alive by force. The
 * receiving end is newerCopyStarted, which listen registers under the same name and bundle
 * identifier. Without a bundle identifier neither side does anything.
 */
#include "single_copy/copy_hand_over.h"

#include "log/log.h"
#include "platform/value_read.h"
#include "util/weak_self.h"

#include <string>
#include <vector>

namespace vesko::single_copy {

namespace {
    constexpr double kForceTerminateDelaySeconds = 1.5;
}

std::shared_ptr<CopyHandOver> CopyHandOver::make(platform::Platform& platform)
{
    return std::shared_ptr<CopyHandOver>(new CopyHandOver(platform));
}

const std::string& CopyHandOver::quitNote()
{
    static const std::string note = "app.vesko.wallpaper.newer-copy";
    return note;
}

void CopyHandOver::quitOtherCopies()
{
    std::optional<std::string> identifier = m_platform.bundle().bundleIdentifier();
    if (!identifier)
        return;
    std::int32_t own = m_platform.processInfo().processIdentifier();
    std::vector<std::shared_ptr<platform::RunningApplication>> others;
    for (std::shared_ptr<platform::RunningApplication>& copy :
        m_platform.runningCopies().runningApplications(*identifier)) {
        // This process is left out, or it would force-terminate itself after the delay.
        if (copy->processIdentifier() != own)
            others.push_back(std::move(copy));
    }
    if (others.empty())
        return;

    // For processes 41 and 52 the line starts "closing 2 other running copies: 41 ", with each id
    // followed by its bundle path, or by "?" where there is none.
    std::string line = "closing " + std::to_string(others.size()) + " other running copies: ";
    for (std::size_t i = 0; i < others.size(); ++i) {
        if (i > 0)
            line += ", ";
        line += std::to_string(others[i]->processIdentifier()) + " " + others[i]->bundlePath().value_or("?");
    }
    log(m_platform, line);

    // The id goes out as a 64-bit integer because the receiver reads exactly that kind; any other
    // kind would read as absent and the request would be ignored.
    m_platform.distributedNotificationCenter().post(
        quitNote(), *identifier, std::map<std::string, platform::Value> { { "pid", std::int64_t { own } } });

    // Copies that did not take the hint in time are ended by force.
    m_platform.runLoop().dispatchAfter(kForceTerminateDelaySeconds, [others = std::move(others)] {
        // The closure owns the handles and uses nothing of the hand-over object, which may be gone
        // by then.
        for (const std::shared_ptr<platform::RunningApplication>& copy : others) {
            if (!copy->isTerminated())
                copy->forceTerminate();
        }
    });
}

void CopyHandOver::listen()
{
    if (std::optional<std::string> identifier = m_platform.bundle().bundleIdentifier()) {
        m_platform.distributedNotificationCenter().addObserver(
            quitNote(), *identifier, whileAlive(weak_from_this(), &CopyHandOver::newerCopyStarted));
    }
}

void CopyHandOver::newerCopyStarted(const platform::UserInfo& userInfo)
{
    if (!userInfo)
        return;
    std::optional<std::int64_t> pid = platform::valueAt<std::int64_t>(*userInfo, "pid");
    // A copy that hears its own post keeps running. The id is required even for a command-line
    // request, since this check comes before the quit flag is read.
    if (!pid || *pid == std::int64_t { m_platform.processInfo().processIdentifier() })
        return;
    // `vesko --quit` asks as a newer copy would, and says that it only asks.
    if (platform::valueAt<bool>(*userInfo, "quit").value_or(false)) {
        log(m_platform, "asked to quit from the command line (" + std::to_string(*pid) + "); quitting");
        m_platform.application().terminate();
        return;
    }
    log(m_platform, "a newer copy started (" + std::to_string(*pid) + "); quitting");
    m_platform.application().terminate();
}

} // namespace vesko::single_copy
