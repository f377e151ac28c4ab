// Only the copy started last keeps running: at its start it asks the others to quit (and ends
// by force those that have not within a moment), and every copy quits when another one
// announces itself, or when `vesko --quit` asks as a newer copy would.
#pragma once

#include "platform/platform.h"

#include <memory>
#include <string>

namespace vesko::single_copy {

class CopyHandOver : public std::enable_shared_from_this<CopyHandOver> {
public:
    // The hand-over notification's name.
    static const std::string& quitNote();

    // The notification is heard through a weak hold, so the hand-over is owned by a shared_ptr.
    static std::shared_ptr<CopyHandOver> make(platform::Platform& platform);

    // Asks the other running copies of this bundle to quit.
    void quitOtherCopies();
    // Starts hearing newer copies' announcements.
    void listen();
    // Another copy announced itself, or the command line asked: this copy quits.
    void newerCopyStarted(const platform::UserInfo& userInfo);

private:
    explicit CopyHandOver(platform::Platform& platform)
        : m_platform(platform)
    {
    }

    platform::Platform& m_platform;
};

} // namespace vesko::single_copy
