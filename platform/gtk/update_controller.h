// The update controller. Its two flags live in the user defaults ("automaticallyChecksForUpdates",
// "automaticallyDownloadsUpdates", both off until set). The feed is the Info.plist value
// "SUFeedURL": an RSS appcast whose items carry their version as a shortVersionString (or
// version) attribute of their enclosure, or as an element of that name, in any namespace.
//
// A check from the menu always tells the user what it found: that no feed is configured, that
// the feed could not be read, that this is the newest version, or which newer version exists,
// offering its download page. With automatic checks on, the feed is read a minute after start
// and once a day, and the user hears only of a newer version. A bundle here has no installer,
// so nothing is ever downloaded or installed behind the user's back; the download flag is kept
// for the menu's sake.
#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

#include <optional>
#include <string>

namespace vesko::platform::gtk {

// The newest version an appcast names, with its download address (enclosure url, else the item's
// link); none when the text is no appcast or names no version.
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
    GtkUpdateController(Defaults& defaults, Application& application, RunLoop& runLoop,
        std::string displayName, std::string version, std::optional<std::string> feedUrl);
    ~GtkUpdateController() override;

    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool on) override;
    void checkForUpdates() override;
    void performMenuAction(MenuAction action, MenuItem& sender) override;

private:
    struct Check;
    void startCheck(bool askedByUser);
    static void feedRead(GObject* source, GAsyncResult* result, gpointer data);
    void finishCheck(bool askedByUser, std::optional<std::string> feed, const std::string& failure);

    Defaults& m_defaults;
    Application& m_application;
    std::string m_displayName;
    std::string m_version;
    std::optional<std::string> m_feedUrl;
    GObjectPtr<GCancellable> m_cancellable;
    GObjectPtr<GObject> m_session; // SoupSession, made for the first check over HTTP
    std::shared_ptr<Timer> m_firstCheck;
    std::shared_ptr<Timer> m_dailyCheck;
    bool m_checking = false;
};

} // namespace vesko::platform::gtk
