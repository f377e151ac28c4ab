/*
 * Two update switches are read from and written to the user defaults on each call, with no copy
 * held here, and a request for a check is passed on to the delegate. The delegate is a plain
 * pointer that is not owned; while it is null, a request does nothing.
 */
#include "platform/gtk/updates/update_controller.h"

#include "platform/value_read.h"

#include <variant>

namespace vesko::platform::gtk {

namespace {
    constexpr const char* kChecksKey = "automaticallyChecksForUpdates";
    constexpr const char* kDownloadsKey = "automaticallyDownloadsUpdates";

    bool flag(const Defaults& defaults, const char* key)
    {
        // A key without a value that reads as a bool counts as off.
        return valueAs<bool>(defaults.object(key)).value_or(false);
    }
} // namespace

GtkUpdateController::GtkUpdateController(Defaults& defaults)
    : m_defaults(defaults)
{
}

bool GtkUpdateController::automaticallyChecksForUpdates() const
{
    return flag(m_defaults, kChecksKey);
}

void GtkUpdateController::setAutomaticallyChecksForUpdates(bool on)
{
    m_defaults.setBool(kChecksKey, on);
}

bool GtkUpdateController::automaticallyDownloadsUpdates() const
{
    return flag(m_defaults, kDownloadsKey);
}

void GtkUpdateController::setAutomaticallyDownloadsUpdates(bool on)
{
    m_defaults.setBool(kDownloadsKey, on);
}

void GtkUpdateController::checkForUpdates()
{
    if (m_delegate)
        m_delegate->updateCheckRequested();
}

void GtkUpdateController::setDelegate(UpdateControllerDelegate* delegate)
{
    m_delegate = delegate;
}

} // namespace vesko::platform::gtk
