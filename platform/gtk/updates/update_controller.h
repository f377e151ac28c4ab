// The update controller: the check action and the two flags, kept in the user defaults
// ("automaticallyChecksForUpdates", "automaticallyDownloadsUpdates", both off until set). What a
// check does is decided by its delegate, the core's update policy.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesko::platform::gtk {

class GtkUpdateController final : public UpdateController {
public:
    explicit GtkUpdateController(Defaults& defaults);

    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool on) override;
    void checkForUpdates() override;
    void setDelegate(UpdateControllerDelegate* delegate) override;

private:
    Defaults& m_defaults;
    UpdateControllerDelegate* m_delegate = nullptr;
};

} // namespace vesko::platform::gtk
