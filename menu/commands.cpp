// The commands behind the status menu, and the refresh of its titles and check marks.

#include "app/defaults_values.h"
#include "app/wallpaper_app.h"
#include "platform/value_read.h"

#include <string>
#include <string_view>

namespace vesko {

namespace {

    // The text as the inside of a single-quoted script string: a view name with a quote, a
    // backslash or a line break in it must stay a name and never become script of its own.
    std::string scriptStringContent(std::string_view text)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string escaped;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\\' || c == '\'') {
                escaped += '\\';
                escaped += static_cast<char>(c);
            } else if (c == '\n') {
                escaped += "\\n";
            } else if (c == '\r') {
                escaped += "\\r";
            } else if (c < 0x20) {
                escaped += "\\x";
                escaped += kHex[c >> 4];
                escaped += kHex[c & 0xf];
            } else if (c == 0xe2 && text.substr(i + 1, 2) == "\x80\xa8") {
                // U+2028 and U+2029 end a line in older script engines.
                escaped += "\\u2028";
                i += 2;
            } else if (c == 0xe2 && text.substr(i + 1, 2) == "\x80\xa9") {
                escaped += "\\u2029";
                i += 2;
            } else {
                escaped += static_cast<char>(c);
            }
        }
        return escaped;
    }

} // namespace

void WallpaperApp::menuWillOpen()
{
    if (!statusEntries.holds(autoItem))
        return;
    // Scenes installed or removed since the last opening show now.
    findScenes();
    sceneIsGone();
    composeStatusMenu();
    statusEntries[pauseItem].title = userPaused ? "Resume Wallpaper" : "Pause Wallpaper";
    bool automatic = updater->automaticallyChecksForUpdates() && updater->automaticallyDownloadsUpdates();
    statusEntries[autoItem].checked = automatic;
    statusEntries[loginItem].checked
        = m_platform.loginItemService().status() == platform::LoginItemStatus::enabled;
    statusEntries[aboveIconsItem].checked = aboveDesktopIcons;
    for (menu::MenuModel::Entry entry : sceneItems) {
        platform::MenuEntry& item = statusEntries[entry];
        item.checked = platform::valueAs<std::string>(item.representedObject) == scene.name;
    }
    statusEntries[soundItem].checked = soundOn();
    for (menu::MenuModel::Entry entry : viewItems) {
        platform::MenuEntry& item = statusEntries[entry];
        item.checked = platform::valueAs<std::string>(item.representedObject) == cameraView;
    }
    showStatusMenu();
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

void WallpaperApp::pickView(const platform::MenuEntry& item)
{
    std::optional<std::string> view = platform::valueAs<std::string>(item.representedObject);
    if (!view)
        return;
    cameraView = *view;
    log("view " + cameraView);
    m_platform.defaults().setString("wallpaperView", cameraView);
    if (viewer)
        viewer->evaluateJavaScript("window.nimbrelView?.('" + scriptStringContent(cameraView) + "')");
}

void WallpaperApp::toggleSound()
{
    if (scene.isBundled())
        return;
    const bool on = !soundOn();
    if (scene.remembered)
        m_platform.defaults().setBool(app::soundDefaultKey(scene.name), on);
    else if (on)
        m_soundThisRun.insert(scene.name);
    else
        m_soundThisRun.erase(scene.name);
    log(on ? "sound on" : "sound off");
    applySound();
}

void WallpaperApp::quit()
{
    m_platform.application().terminate();
}

} // namespace vesko
