// Lifting the wallpaper above ordinary windows for a few seconds.

#include "app/wallpaper_app.h"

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
    std::weak_ptr<WallpaperApp> weakSelf = weak_from_this();
    peekTimer = runLoop.scheduleTimer(kPeekSeconds, false, [&runLoop, weakSelf] {
        runLoop.dispatchAsync([weakSelf] {
            std::shared_ptr<WallpaperApp> self = weakSelf.lock();
            if (!self)
                return;
            if (self->window) {
                self->window->setLayer(platform::WindowLayer::belowDesktop);
                self->window->orderFrontRegardless();
            }
            self->refreshRate();
        });
    });
}

} // namespace vesko
