// Bringing the page back after its process is lost, without ever reloading in a tight loop.

#include "app/wallpaper_app.h"

#include <cmath>
#include <string>

namespace vesko {

void WallpaperApp::webContentProcessDidTerminate()
{
    log("the page's process stopped");
    // The governor carries the reload out once the page can be seen and the budget allows it.
    if (recovery.request(m_platform.processInfo().systemUptime()))
        refreshRate();
}

void WallpaperApp::webContentProcessStoppedAnswering(double seconds)
{
    // The port ends the process next; its loss then takes the ordinary way back.
    log("the page has not answered for " + std::to_string(std::lround(seconds)) + " s; ending its process");
}

void WallpaperApp::didFinishNavigation()
{
    // A new document starts at the rate script's default, so the rate is sent again.
    appliedRate.reset();
    refreshRate();
    updatePolicy->pageDidFinishLoading();
}

void WallpaperApp::didFailNavigation(const std::string& description)
{
    pageFailed(description);
}

void WallpaperApp::didFailProvisionalNavigation(const std::string& description)
{
    pageFailed(description);
}

void WallpaperApp::reload()
{
    // This load replaces any reload still owed, and the user's reload restores the full budget.
    recovery.reset();
    appliedRate.reset();
    loadEntryPage();
}

} // namespace vesko
