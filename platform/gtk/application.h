// The application and its event loop: GTK's main loop. Alerts are GtkMessageDialogs run
// modally; SIGTERM and SIGINT end the loop as terminate() does.
#pragma once

#include "platform/platform.h"

#include <gtk/gtk.h>

#include <vector>

namespace vesko::platform::gtk {

class GtkWallpaperApplication final : public Application {
public:
    // `launchedAsLoginItem`: the command line carried the login-item marker; `page`: the web
    // address it asked to show.
    GtkWallpaperApplication(bool launchedAsLoginItem, std::optional<std::string> page);

    // A desktop here has no dock: the window skips taskbar and pager, and nothing else is shown.
    void setActivationPolicyAccessory() override { }
    void setDelegate(ApplicationDelegate* delegate) override { m_delegate = delegate; }
    // Tells the delegate that launching will finish, then, from inside the loop, that it has.
    void run() override;
    // Ends the loop, and every modal alert that is up, so that run() returns.
    void terminate() override;
    // Every alert is presented in front of other windows already.
    void activateIgnoringOtherApps() override { }
    bool launchedAsLoginItem() const override { return m_launchedAsLoginItem; }
    // The program was opened again while this copy runs: the delegate hears it soon, once the
    // launch has finished and unless the loop is ending; whether it will.
    bool reopen();
    std::optional<std::string> requestedPage() const override { return m_page; }
    // The first button is the default one and sits rightmost, as GTK places it; closing the
    // dialog without a button counts as the first button.
    AlertAnswer runModal(const Alert& alert) override;

private:
    static gboolean finishLaunching(gpointer data);
    static gboolean signalled(gpointer data);

    bool m_launchedAsLoginItem;
    std::optional<std::string> m_page;
    ApplicationDelegate* m_delegate = nullptr;
    bool m_terminated = false;
    bool m_launched = false;
    guint m_reopen = 0; // the reopen waiting for the loop
    // The alerts that are up, each over the one before it.
    std::vector<GtkDialog*> m_modals;
};

} // namespace vesko::platform::gtk
