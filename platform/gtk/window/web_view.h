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
// A web page from outside (WebViewConfiguration::webPage) gets a context with storage of its own
// and no private scheme, fails on a certificate error (the TLS policy is "fail", never "ignore"),
// on an HTTP error status of its main document and on a document WebKit cannot show, and sits in
// a GtkStack beside a picture of its last frame: throttled, it shows that picture, so the page
// itself is unmapped, which WebKit sees as a hidden page (no animation frames, CSS animations
// suspended, timers throttled), whatever the page does with the rate it is told.
//
// A load that a newer one replaced is not reported: only the newer one's outcome is.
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

    // What the window holds: the web view itself, or for a web page the stack around it.
    GtkWidget* widget() const { return m_stack ? m_stack.get() : GTK_WIDGET(m_view.get()); }

    // The view fills its window: a GTK container sizes its child already.
    void setUnderPageBackgroundColor(Color color) override;
    void setNavigationDelegate(NavigationDelegate* delegate) override { m_delegate = delegate; }
    // The request's timeout ends a load that has not finished by then; the cache policy is
    // WebKit's default one.
    void loadRequest(const UrlRequest& request) override;
    void evaluateJavaScript(const std::string& script) override;
    void setThrottled(bool throttled) override;

private:
    void loadChanged(WebKitLoadEvent event);
    gboolean loadFailed(WebKitLoadEvent event, GError* error);
    void stopTimeout();
    static gboolean timedOut(gpointer data);
    static gboolean probe(gpointer data);
    static void probeAnswered(GObject* view, GAsyncResult* result, gpointer data);
    // Fails a web page's load whose main document came with an HTTP error status.
    void checkCommittedPage();
    static void snapshotTaken(GObject* view, GAsyncResult* result, gpointer data);
    void showFrozen();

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
    // A web page's stack, the picture of its last frame, and the snapshot that makes it.
    bool m_webPage = false;
    GObjectPtr<GtkWidget> m_stack;
    GObjectPtr<GtkWidget> m_frozen;
    cairo_surface_t* m_lastFrame = nullptr;
    bool m_throttled = false;
    GObjectPtr<GCancellable> m_snapshotCancellable;
    SignalConnection m_drawFrozen;
    SignalConnection m_decidePolicy;
    SignalConnection m_loadChanged;
    SignalConnection m_loadFailedSignal;
    SignalConnection m_processTerminated;
};

} // namespace vesko::platform::gtk
