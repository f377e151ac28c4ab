// An AppIndicator whose fallback, where no StatusNotifier host runs and only an XEmbed tray
// does (tint2, stalonetray), is a tray icon made without renaming it once embedded: the
// library's own fallback renames the icon after GTK realized it, which unrealizes the
// embedded window mid-frame and trips GDK's update bookkeeping. A click on the icon, left or
// right, opens the indicator's menu at the pointer. On Wayland, where no tray icon can be
// embedded, the fallback is nothing at all.
#pragma once

#include <libayatana-appindicator/app-indicator-enum-types.h>
#include <libayatana-appindicator/app-indicator.h>

#include <string>

namespace vesko::platform::gtk {

// A new indicator of the application-status category, with no icon yet; the caller owns it.
AppIndicator* newTrayIndicator(const std::string& identifier);

// Whether the indicator fell back to a tray icon, and whether a tray shows that: an XEmbed tray
// manager runs on the icon's screen (it takes the icon in as soon as it is mapped).
bool fellBack(AppIndicator* indicator);
bool fallbackTrayRuns(AppIndicator* indicator);

} // namespace vesko::platform::gtk
