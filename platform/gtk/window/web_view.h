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
// and no private scheme, and fails on a certificate error (the TLS policy is "fail", never
// "ignore"), on an HTTP error status of its main document and on a document WebKit cannot show.
//
// Every view sits in a GtkStack beside a picture of its last frame. Held still (throttled), it
// shows that picture, so the page itself is unmapped, which WebKit sees as a hidden page (no
// animation frames, CSS animations suspended, timers throttled, its display link stopped); once
// the page's process has taken that in, the process is stopped too (web_processes.h), so that
// its workers, media and timers do not run on, whatever the page does with the rate it is told.
// The watchdog below sends nothing to a process that is held.
//
// What a page may not do on a wallpaper (download, open windows, ask the user anything) is
// refused by its PageGuard (page_guard.h).
//
// The page's console errors and uncaught exceptions come from a script at the start of each
// document through a script message handler; the files it asked for and did not get from the
// response of each of its resources.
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

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/window/page_guard.h"
#include "platform/gtk/window/web_processes.h"
#include "platform/platform.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace vesko::platform::gtk {

// Where WebKit keeps its data and cache, and whether it may use the GPU.
struct WebViewEnvironment {
    std::filesystem::path dataFolder;
    std::filesystem::path cacheFolder;
    // Off where GL is a software rasterizer: composited rendering on the CPU costs many times
    // what WebKit's non-accelerated path does.
    bool hardwareAcceleration = true;
    // Where the view says what went wrong (a page it could not hold), for the log.
    std::function<void(const std::string&)> report;
};

class GtkWebView final : public WebView {
public:
    struct SchemeTasks;

    static constexpr double kStuckSeconds = 15.0;
    static constexpr guint kFirstDrawingMilliseconds = 2000;
    static constexpr guint kFrameWaitMilliseconds = 1000;
    static constexpr guint kHiddenSettleMilliseconds = 600;
    // Often enough that a page filling memory as fast as it can is ended within a few hundred
    // MiB of the limit; the check reads one small file a process.
    static constexpr guint kMemoryCheckMilliseconds = 100;

    GtkWebView(WebViewConfiguration configuration, const WebViewEnvironment& environment);
    ~GtkWebView() override;
    GtkWebView(const GtkWebView&) = delete;
    GtkWebView& operator=(const GtkWebView&) = delete;

    // What the window holds: the web view in the stack beside its last frame.
    GtkWidget* widget() const { return m_box.get(); }

    // The view fills its window: a GTK container sizes its child already.
    void setUnderPageBackgroundColor(Color color) override;
    void setNavigationDelegate(NavigationDelegate* delegate) override { m_delegate = delegate; }
    // The request's timeout ends a load that has not finished by then; the cache policy is
    // WebKit's default one.
    void loadRequest(const UrlRequest& request) override;
    void evaluateJavaScript(const std::string& script) override;
    void setThrottled(bool throttled) override;
    void setMuted(bool muted) override;

private:
    // The stack that shows the page or its last frame, in a box of its own.
    void makeStack();
    void loadChanged(WebKitLoadEvent event);
    gboolean loadFailed(WebKitLoadEvent event, GError* error);
    void stopTimeout();
    static gboolean timedOut(gpointer data);
    static gboolean probe(gpointer data);
    // Ends the page's process once it is past its memory limit.
    static gboolean checkMemory(gpointer data);
    // Starts the watchdog and the memory check, or stops them while the page is held.
    void watch(bool watching);
    static void probeAnswered(GObject* view, GAsyncResult* result, gpointer data);
    // Fails a web page's load whose main document came with an HTTP error status.
    void checkCommittedPage();
    // Holds the page still: after its first moments, once it has drawn a frame more.
    void beginHold();
    // Waits for a frame of the page, at most kFrameWaitMilliseconds, then freezes it.
    static gboolean waitForFrame(gpointer data);
    static void frameDrawn(GObject* view, GAsyncResult* result, gpointer data);
    static gboolean frameTimedOut(gpointer data);
    // Puts the view's last frame in the page's place; once the page has settled into being
    // hidden, its process is held.
    void freeze();
    void showFrozen();
    static gboolean holdTimedOut(gpointer data);
    void holdProcesses();
    // Lets the page's process run again and shows the page.
    void release();
    void stopHolding();
    void resourceLoadStarted(WebKitWebResource* resource);
    void scriptMessage(WebKitJavascriptResult* message);

    std::shared_ptr<SchemeHandler> m_handler;
    std::shared_ptr<SchemeTasks> m_schemeTasks;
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
    bool m_webPage = false;
    std::function<void(const std::string&)> m_report;
    // The box and the stack in it, and the picture of the last frame; the hold of the page's
    // process, what waits for it, and whether a hold that found nothing was told.
    GObjectPtr<GtkWidget> m_box;
    GObjectPtr<GtkWidget> m_stack;
    GObjectPtr<GtkWidget> m_frozen;
    cairo_surface_t* m_lastFrame = nullptr;
    bool m_throttled = false;
    bool m_loading = false;
    gint64 m_loadFinishedAt = 0;
    GObjectPtr<GCancellable> m_holdCancellable;
    guint m_holdTimer = 0;
    WebProcessHold m_processHold;
    // The memory limit, its timer, and the ticks until the web processes are looked for again.
    std::optional<WebProcessMemoryLimit> m_memoryLimit;
    guint m_memoryTimer = 0;
    unsigned m_ticksToRescan = 0;
    bool m_toldNotHeld = false;
    std::optional<Color> m_pageBackground;
    Color m_underPageBackground;
    // Reached from each resource's signals, which may outlive the view.
    std::shared_ptr<GtkWebView*> m_self;
    std::unique_ptr<PageGuard> m_guard;
    SignalConnection m_drawFrozen;
    SignalConnection m_resourceLoadStarted;
    SignalConnection m_scriptMessage;
    SignalConnection m_loadChanged;
    SignalConnection m_loadFailedSignal;
    SignalConnection m_processTerminated;
};

} // namespace vesko::platform::gtk
