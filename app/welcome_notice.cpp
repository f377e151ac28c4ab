// The notice that tells the user the wallpaper is running behind their windows.

#include "app/defaults_values.h"
#include "app/wallpaper_app.h"

namespace vesko {

namespace {
    // Zero-based position of "Show Me" in the button list below; reordering the buttons means
    // changing this too.
    constexpr std::size_t kShowMeButton = 1;
}

void WallpaperApp::tellItIsOn(bool again)
{
    // Checked before the application is brought to the front, so a suppressed notice does not take
    // the focus. A setting that was not stored counts as false, and the notice appears.
    if (!again && boolDefault(m_platform.defaults(), "skipOnNote").value_or(false))
        return;

    // An accessory application is not in front by itself; the alert must be.
    m_platform.application().activateIgnoringOtherApps();

    platform::Alert alert;
    alert.messageText = name + (again ? " is already on" : " is on");
    alert.informativeText = "It plays on your desktop, behind your windows. " + whereTheControlsAre();
    alert.buttons = { "OK", "Show Me" };
    if (!again) {
        alert.showsSuppressionButton = true;
        alert.suppressionTitle = "Don't show this again";
    }
    // The two answers are independent: ticking the box and pressing "Show Me" both stores the
    // setting and starts a peek.
    platform::AlertAnswer answer = m_platform.application().runModal(alert);
    if (answer.suppressionOn)
        m_platform.defaults().setBool("skipOnNote", true);
    if (answer.button == kShowMeButton)
        peek();
}

// Does not consult skipOnNote, so suppressing the welcome leaves this notice in place.
void WallpaperApp::tellItCannotLieBelow()
{
    m_platform.application().activateIgnoringOtherApps();
    platform::Alert alert;
    alert.messageText = name + " cannot lie behind your windows";
    alert.informativeText = "This desktop offers no place for a wallpaper below the windows (no layer shell "
                            "and no X11 display), so it plays in an ordinary window in front of your work. "
        + whereTheControlsAre();
    m_platform.application().runModal(alert);
}

bool WallpaperApp::trayShowsTheIcon()
{
    const platform::StatusItem* statusItem = m_menu.item();
    // A missing status item counts as shown: nothing is logged, and whereTheControlsAre falls back
    // to "the menu bar".
    const bool shown = !statusItem || statusItem->isShown();
    if (!shown && !m_toldNoTray) {
        m_toldNoTray = true;
        log("no tray on this desktop shows the status item; its menu appears once a panel with a tray runs");
    }
    return shown;
}

std::string WallpaperApp::whereTheControlsAre()
{
    // Asking may also write the log line about the missing tray, if it has not been written yet.
    if (trayShowsTheIcon())
        return "Use the sand icon in "
            + (m_menu.item() ? m_menu.item()->placeName() : std::string("the menu bar"))
            + " to pause it or quit.";
    return "Its sand icon, with the controls to pause it or quit, appears in the tray once a panel with a "
           "tray runs; until then, vesko --quit in a terminal ends it.";
}

} // namespace vesko
