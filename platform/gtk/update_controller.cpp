/*
 * Reduces the updates code's feed and version functions to plain types, and serves the update
 * flags and the check action. The flags are read from and written to the defaults at each call,
 * with no copy kept here. A check, from the menu or called directly, ends at the delegate.
 */
#include "platform/gtk/update_controller.h"

#include "updates/appcast.h"
#include "updates/version.h"

#include <variant>

namespace vesko::platform::gtk {

namespace {
    constexpr const char* kChecksKey = "automaticallyChecksForUpdates";
    constexpr const char* kDownloadsKey = "automaticallyDownloadsUpdates";

    bool flag(const Defaults& defaults, const char* key)
    {
        std::optional<Value> value = defaults.object(key);
        // A missing value and one of another type both read as off; get_if gives null for a
        // mismatch where std::get would throw.
        const bool* on = value ? std::get_if<bool>(&*value) : nullptr;
        return on && *on;
    }
} // namespace

std::optional<FeedRelease> newestReleaseInFeed(std::string_view feed)
{
    std::variant<updates::Appcast, std::string> parsed = updates::parseAppcast(feed);
    // A failed parse holds the string alternative, so the pointer is null and the result is none.
    const updates::Appcast* appcast = std::get_if<updates::Appcast>(&parsed);
    std::optional<updates::AppcastItem> newest = appcast ? updates::newestItem(*appcast) : std::nullopt;
    if (!newest)
        return std::nullopt;
    return FeedRelease { newest->version, newest->url.empty() ? newest->link : newest->url };
}

int compareVersions(std::string_view a, std::string_view b)
{
    return updates::compareVersions(a, b);
}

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

void GtkUpdateController::performMenuAction(MenuAction action, MenuItem&)
{
    // Other menu actions are ignored.
    if (action == MenuAction::checkForUpdates)
        checkForUpdates();
}

void GtkUpdateController::checkForUpdates()
{
    // Without a delegate a check does nothing.
    if (m_delegate)
        m_delegate->updateCheckRequested();
}

void GtkUpdateController::setDelegate(UpdateControllerDelegate* delegate)
{
    // Not owned: the delegate must stay alive until it is replaced or cleared with null.
    m_delegate = delegate;
}

} // namespace vesko::platform::gtk
