// The commands behind the status menu, and the refresh of its titles and check marks.

#include "app/defaults_values.h"
#include "app/wallpaper_app.h"

namespace vesko {

void WallpaperApp::menuWillOpen()
{
    pauseItem->setTitle(userPaused ? "Resume Wallpaper" : "Pause Wallpaper");
    bool automatic = updater->automaticallyChecksForUpdates() && updater->automaticallyDownloadsUpdates();
    autoItem->setState(automatic ? 1 : 0);
    loginItem->setState(m_platform.loginItemService().status() == platform::LoginItemStatus::enabled ? 1 : 0);
    for (const std::shared_ptr<platform::MenuItem>& item : viewItems) {
        std::optional<platform::Value> object = item->representedObject();
        const std::string* view = object ? std::get_if<std::string>(&*object) : nullptr;
        item->setState(view && *view == cameraView ? 1 : 0);
    }
}

void WallpaperApp::togglePause()
{
    userPaused = !userPaused;
    m_platform.defaults().setBool("wallpaperPaused", userPaused);
    refreshRate();
}

void WallpaperApp::toggleLogin()
{
    platform::LoginItemService& service = m_platform.loginItemService();
    std::optional<std::string> failure = service.status() == platform::LoginItemStatus::enabled
        ? service.unregisterService()
        : service.registerService();
    if (failure) {
        m_platform.application().runModal({ "Open at Login", *failure, {}, false, {} });
        return;
    }
    if (service.status() == platform::LoginItemStatus::requiresApproval)
        service.openSystemSettingsLoginItems();
}

void WallpaperApp::toggleUpdates()
{
    // One switch over both flags: a mixed state is turned fully on.
    bool bothOn = updater->automaticallyChecksForUpdates() && updater->automaticallyDownloadsUpdates();
    updater->setAutomaticallyChecksForUpdates(!bothOn);
    updater->setAutomaticallyDownloadsUpdates(!bothOn);
}

void WallpaperApp::pickView(platform::MenuItem& item)
{
    std::optional<platform::Value> object = item.representedObject();
    const std::string* view = object ? std::get_if<std::string>(&*object) : nullptr;
    if (!view)
        return;
    cameraView = *view;
    log("view " + cameraView);
    m_platform.defaults().setString("wallpaperView", cameraView);
    if (viewer)
        viewer->evaluateJavaScript("window.nimbrelView?.('" + cameraView + "')");
}

void WallpaperApp::quit()
{
    m_platform.application().terminate();
}

} // namespace vesko
