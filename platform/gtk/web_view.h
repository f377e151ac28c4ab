// The page view: a WebKitWebView in a web context of its own.
//
// The private scheme is registered on that context and marked secure and CORS-enabled; each
// request becomes a SchemeTask for the core's handler, answered with a WebKitURISchemeResponse
// that carries the status and every header field (Content-Type among them: set only as the
// response's type, fetch() in the page would not see it). User scripts go in a
// WebKitUserContentManager; audio and video may start without a gesture when the configuration
// asks no user action for them.
//
// Navigation events: load-changed finished reports a finished navigation, load-failed a failed
// one (committed or not, by its load event), web-process-terminated the loss of the page's
// process. A failed load also ends in a finished one, which is not reported; WebKit's own error
// page is suppressed, since it would finish a load of its own.
#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

#include <filesystem>
#include <webkit2/webkit2.h>

namespace vesko::platform::gtk {

// Where WebKit keeps its data and cache, and whether it may use the GPU.
struct WebViewEnvironment {
    std::filesystem::path dataFolder;
    std::filesystem::path cacheFolder;
    // Off where GL is a software rasterizer: composited rendering on the CPU costs many times
    // what WebKit's non-accelerated path does.
    bool hardwareAcceleration = true;
};

class GtkWebViewService final : public WebView {
public:
    GtkWebViewService(WebViewConfiguration configuration, const WebViewEnvironment& environment);
    ~GtkWebViewService() override;
    GtkWebViewService(const GtkWebViewService&) = delete;
    GtkWebViewService& operator=(const GtkWebViewService&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_view.get()); }

    // The view fills its window: a GTK container sizes its child already.
    void setAutoresizingMask(unsigned) override { }
    void setUnderPageBackgroundColor(Color color) override;
    void setNavigationDelegate(NavigationDelegate* delegate) override { m_delegate = delegate; }
    // The request's timeout ends a load that has not finished by then; the cache policy is
    // WebKit's default one.
    void loadRequest(const UrlRequest& request) override;
    void evaluateJavaScript(const std::string& script) override;

private:
    void loadChanged(WebKitLoadEvent event);
    gboolean loadFailed(WebKitLoadEvent event, GError* error);
    void stopTimeout();
    static gboolean timedOut(gpointer data);

    std::shared_ptr<SchemeHandler> m_handler;
    GObjectPtr<WebKitWebContext> m_context;
    GObjectPtr<WebKitWebView> m_view;
    NavigationDelegate* m_delegate = nullptr;
    bool m_loadFailed = false;
    bool m_timedOut = false;
    guint m_timeout = 0;
    SignalConnection m_loadChanged;
    SignalConnection m_loadFailedSignal;
    SignalConnection m_processTerminated;
};

} // namespace vesko::platform::gtk
