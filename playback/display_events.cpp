// Reactions to sleep, wake, session and screen changes: each records what changed and lets the
// governor decide.

#include "app/wallpaper_app.h"

namespace vesko {

void WallpaperApp::sleepDisplay()
{
    screenSleeping = true;
    refreshRate();
}

void WallpaperApp::wakeDisplay()
{
    screenSleeping = false;
    refreshRate();
}

void WallpaperApp::resignSession()
{
    sessionActive = false;
    refreshRate();
}

void WallpaperApp::activateSession()
{
    sessionActive = true;
    refreshRate();
}

void WallpaperApp::resizeDisplay()
{
    // The window always covers the whole first screen, panels' area included; the web view
    // fills the window and follows its size.
    std::vector<platform::Rect> screens = m_platform.screens().screenFrames();
    if (!screens.empty() && window)
        window->setFrame(screens.front(), true);
    refreshRate();
}

void WallpaperApp::windowDidChangeOcclusionState()
{
    refreshRate();
    if (!desktopIconsFound && window && window->desktopIconsWindowFound())
        meetDesktopIcons();
}

} // namespace vesko
