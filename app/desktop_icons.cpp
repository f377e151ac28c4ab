// A desktop whose own window paints an opaque background with the icons on it: the wallpaper
// cannot lie below the icons and be seen. It stays below them and pauses unless the user
// chose to see it above them; the menu offers that choice, and a notice says why once.

#include "app/defaults_values.h"
#include "app/wallpaper_app.h"

namespace vesko {

namespace {
    constexpr const char* kAboveIconsKey = "aboveDesktopIcons";
    constexpr const char* kIconsNoticeKey = "iconsNoteShown";
} // namespace

void WallpaperApp::meetDesktopIcons()
{
    platform::Defaults& defaults = m_platform.defaults();
    aboveDesktopIcons = boolDefault(defaults, kAboveIconsKey).value_or(false);
    log(aboveDesktopIcons ? "desktop icons window found; showing above it, as chosen"
                          : "desktop icons window found; staying below it, paused");
    window->setAboveDesktopIcons(aboveDesktopIcons);

    desktopIconsFound = true;
    m_menu.offerAboveDesktopIcons();

    if (aboveDesktopIcons || boolDefault(defaults, kIconsNoticeKey).value_or(false))
        return;
    defaults.setBool(kIconsNoticeKey, true);
    m_platform.runLoop().dispatchAsync([self = shared_from_this()] {
        self->m_platform.application().activateIgnoringOtherApps();
        platform::Alert alert;
        alert.messageText = self->name + " is behind the desktop icons";
        alert.informativeText = "Your desktop shows its icons on a window of its own, which paints its own "
                                "background over "
            + self->name + ". So that the icons keep working, " + self->name
            + " stays below that window and pauses.\n\nTo see it, choose \"Show Above Desktop Icons\" in "
              "its menu (the icons are then hidden, but clicks still reach them), or turn the desktop's "
              "icons off: on Xfce, quit xfdesktop (xfdesktop --quit) and remove it from Session and "
              "Startup; on LXDE and LXQt, turn off \"Show desktop\" in pcmanfm's Desktop Preferences (or "
              "run pcmanfm --desktop-off).";
        self->m_platform.application().runModal(alert);
    });
}

void WallpaperApp::toggleAboveDesktopIcons()
{
    aboveDesktopIcons = !aboveDesktopIcons;
    m_platform.defaults().setBool(kAboveIconsKey, aboveDesktopIcons);
    log(aboveDesktopIcons ? "showing above the desktop icons" : "staying below the desktop icons");
    window->setAboveDesktopIcons(aboveDesktopIcons);
    m_governor->refreshRate();
}

} // namespace vesko
