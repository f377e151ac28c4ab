// What a page may not do on a wallpaper: nothing it shows may reach past it. Every download is
// cancelled before a byte of it is written; alerts, confirmations, prompts, printing, file
// choosers, new windows, password requests and permissions (location, notifications, camera,
// microphone, screen...) are answered as dismissed or denied, and no window opens. A question
// before leaving is answered with leaving: a page may not keep the wallpaper from reloading.
// Each refusal is reported, for the log.
#pragma once

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/platform.h"

#include <functional>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace vesko::platform::gtk {

class PageGuard {
public:
    using Report = std::function<void(PageReport kind, const std::string& text)>;

    // Guards `view` and the downloads of its `context`; both outlive the guard.
    PageGuard(WebKitWebView* view, WebKitWebContext* context, Report report);
    PageGuard(const PageGuard&) = delete;
    PageGuard& operator=(const PageGuard&) = delete;

private:
    Report m_report;
    std::vector<SignalConnection> m_connections;
};

} // namespace vesko::platform::gtk
