// Only the copy started last keeps running: it asks the others to quit, and every copy quits
// when another one announces itself.

#include "app/wallpaper_app.h"
#include "platform/value_read.h"

#include <string>

namespace vesko {

namespace {
    constexpr double kForceTerminateDelaySeconds = 1.5;
}

const std::string& WallpaperApp::quitNote()
{
    static const std::string note = "app.vesko.wallpaper.newer-copy";
    return note;
}

void WallpaperApp::quitOtherCopies()
{
    std::optional<std::string> identifier = m_platform.bundle().bundleIdentifier();
    if (!identifier)
        return;
    std::int32_t own = m_platform.processInfo().processIdentifier();
    std::vector<std::shared_ptr<platform::RunningApplication>> others;
    for (std::shared_ptr<platform::RunningApplication>& copy :
        m_platform.workspace().runningApplications(*identifier)) {
        if (copy->processIdentifier() != own)
            others.push_back(std::move(copy));
    }
    if (others.empty())
        return;

    std::string line = "closing " + std::to_string(others.size()) + " other running copies: ";
    for (std::size_t i = 0; i < others.size(); ++i) {
        if (i > 0)
            line += ", ";
        line += std::to_string(others[i]->processIdentifier()) + " " + others[i]->bundlePath().value_or("?");
    }
    log(line);

    m_platform.distributedNotificationCenter().post(
        quitNote(), *identifier, std::map<std::string, platform::Value> { { "pid", std::int64_t { own } } });

    // Copies that did not take the hint in time are ended by force.
    m_platform.runLoop().dispatchAfter(kForceTerminateDelaySeconds, [others = std::move(others)] {
        for (const std::shared_ptr<platform::RunningApplication>& copy : others) {
            if (!copy->isTerminated())
                copy->forceTerminate();
        }
    });
}

void WallpaperApp::newerCopyStarted(const platform::UserInfo& userInfo)
{
    if (!userInfo)
        return;
    std::optional<std::int64_t> pid = platform::valueAt<std::int64_t>(*userInfo, "pid");
    if (!pid || *pid == std::int64_t { m_platform.processInfo().processIdentifier() })
        return;
    // `vesko --quit` asks as a newer copy would, and says that it only asks.
    if (platform::valueAt<bool>(*userInfo, "quit").value_or(false)) {
        log("asked to quit from the command line (" + std::to_string(*pid) + "); quitting");
        m_platform.application().terminate();
        return;
    }
    log("a newer copy started (" + std::to_string(*pid) + "); quitting");
    m_platform.application().terminate();
}

} // namespace vesko
