// The update controller: the check action and the two flags, kept in the user defaults
// ("automaticallyChecksForUpdates", "automaticallyDownloadsUpdates", both off until set). What a
// check does is decided by its delegate, the core's update policy.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesko::platform::gtk {

// The newest version an appcast names, with its download address (enclosure url, else the item's
// link); none when the text is no appcast or names no version. The application itself reads the
// feed in updates/; these two remain for tools and tests that look at a feed from the port.
struct FeedRelease {
    std::string version;
    std::string link;
};
std::optional<FeedRelease> newestReleaseInFeed(std::string_view feed);

// Compares dotted version strings part by part, numerically where both parts are numbers:
// negative, zero or positive as `a` is older than, the same as or newer than `b`.
int compareVersions(std::string_view a, std::string_view b);

class GtkUpdateController final : public UpdateController {
public:
    explicit GtkUpdateController(Defaults& defaults);

    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool on) override;
    void checkForUpdates() override;
    void setDelegate(UpdateControllerDelegate* delegate) override;
    void performMenuAction(MenuAction action, MenuItem& sender) override;

private:
    Defaults& m_defaults;
    UpdateControllerDelegate* m_delegate = nullptr;
};

} // namespace vesko::platform::gtk
