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
//
// A page that never returns from a script (a loop after its load, or while it is parsed) keeps
// its process busy for ever, and WebKit's own responsiveness check (is-web-process-responsive)
// does not notice: it watches the answers to input, which the wallpaper never gets. So the view
// asks the page a trivial script every few seconds; when one
// has gone unanswered for kStuckSeconds, the delegate hears that the process stopped answering
// and the view ends that process, whose loss is then reported as any other.
#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

#include <cstdint>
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

class GtkWebView final : public WebView {
public:
    static constexpr double kStuckSeconds = 15.0;

    GtkWebView(WebViewConfiguration configuration, const WebViewEnvironment& environment);
    ~GtkWebView() override;
    GtkWebView(const GtkWebView&) = delete;
    GtkWebView& operator=(const GtkWebView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_view.get()); }

    // The view fills its window: a GTK container sizes its child already.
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
    static gboolean probe(gpointer data);
    static void probeAnswered(GObject* view, GAsyncResult* result, gpointer data);

    std::shared_ptr<SchemeHandler> m_handler;
    GObjectPtr<WebKitWebContext> m_context;
    GObjectPtr<WebKitWebView> m_view;
    NavigationDelegate* m_delegate = nullptr;
    bool m_loadFailed = false;
    bool m_timedOut = false;
    guint m_timeout = 0;
    // The probe: its timer, the number of the probe awaiting its answer (0: none), when that
    // one was sent, and a cancellable that keeps answers from reaching a destroyed view.
    guint m_probeTimer = 0;
    std::uint64_t m_probeNumber = 0;
    std::uint64_t m_probeAwaited = 0;
    gint64 m_probeSent = 0;
    GObjectPtr<GCancellable> m_probeCancellable;
    SignalConnection m_loadChanged;
    SignalConnection m_loadFailedSignal;
    SignalConnection m_processTerminated;
};

} // namespace vesko::platform::gtk
