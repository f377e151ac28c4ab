// Lifting the wallpaper above ordinary windows for a few seconds.

#include "app/wallpaper_app.h"
#include "util/weak_self.h"

namespace vesko {

namespace {
    constexpr double kPeekSeconds = 4.0;
}

void WallpaperApp::peek()
{
    // A peek during a peek restarts the four seconds.
    if (peekTimer)
        peekTimer->invalidate();
    if (window) {
        window->setLayer(platform::WindowLayer::aboveWindows);
        window->orderFrontRegardless();
    }
    refreshRate();

    platform::RunLoop& runLoop = m_platform.runLoop();
    auto end = whileAlive(weak_from_this(), [](WallpaperApp& self) {
        if (self.window) {
            self.window->setLayer(platform::WindowLayer::belowDesktop);
            self.window->orderFrontRegardless();
        }
        self.refreshRate();
    });
    peekTimer = runLoop.scheduleTimer(kPeekSeconds, false, [&runLoop, end] { runLoop.dispatchAsync(end); });
}

} // namespace vesko
