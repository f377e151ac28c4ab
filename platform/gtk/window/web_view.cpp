#include "platform/gtk/window/web_view.h"

#include "platform/gtk/window/page_guard.h"
#include "platform/gtk/window/page_scripts.h"
#include "platform/gtk/window/web_address.h"

#include <libsoup/soup.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vesko::platform::gtk {

namespace {
    GQuark urlErrorQuark()
    {
        return g_quark_from_static_string("vesko-url-error-quark");
    }

    const char* describe(UrlError error)
    {
        switch (error) {
        case UrlError::badURL:
            return "bad URL";
        case UrlError::cannotParseResponse:
            return "cannot parse response";
        }
        return "unknown URL error";
    }

    // One request of the private scheme, seen by the core's handler as a SchemeTask. It lives
    // until it has been answered; `ended` is told then, as the last thing the task does.
    class GtkSchemeTask final : public SchemeTask {
    public:
        GtkSchemeTask(WebKitURISchemeRequest* request, std::function<void(GtkSchemeTask*)> ended)
            : m_request(GObjectPtr<WebKitURISchemeRequest>::retain(request))
            , m_onEnded(std::move(ended))
        {
        }
        // A task that goes unanswered (its view went first) is failed rather than left hanging.
        ~GtkSchemeTask() override
        {
            if (!m_ended) {
                g_autoptr(GError) error = g_error_new_literal(urlErrorQuark(), -999, "cancelled");
                webkit_uri_scheme_request_finish_error(m_request.get(), error);
            }
        }

        std::optional<std::string> requestUrl() const override
        {
            const char* uri = webkit_uri_scheme_request_get_uri(m_request.get());
            if (!uri)
                return std::nullopt;
            return std::string(uri);
        }

        std::optional<std::string> requestHeader(std::string_view name) const override
        {
            SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(m_request.get());
            const char* value
                = headers ? soup_message_headers_get_one(headers, std::string(name).c_str()) : nullptr;
            if (!value)
                return std::nullopt;
            return std::string(value);
        }

        void didReceiveResponse(const HttpResponse& response) override { m_response = response; }
        void didReceiveData(std::vector<std::uint8_t>&& body) override { m_body = std::move(body); }

        void didFinish() override
        {
            if (m_ended || !m_response)
                return;
            m_ended = true;
            // The bytes go to WebKit without a copy: the GBytes owns the vector from here on.
            gpointer boxed = box(std::move(m_body));
            std::vector<std::uint8_t>& body = unboxed<std::vector<std::uint8_t>>(boxed);
            g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(body.empty() ? nullptr : body.data(),
                body.size(), freeBoxed<std::vector<std::uint8_t>>, boxed);
            g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
            g_autoptr(WebKitURISchemeResponse) response
                = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
            webkit_uri_scheme_response_set_status(response, guint(m_response->statusCode), nullptr);
            SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
            for (const auto& [name, value] : m_response->headerFields) {
                soup_message_headers_append(headers, name.c_str(), value.c_str());
                if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
                    webkit_uri_scheme_response_set_content_type(response, value.c_str());
            }
            webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers over
            webkit_uri_scheme_request_finish_with_response(m_request.get(), response);
            ended();
        }

        void didFailWithError(UrlError error) override
        {
            if (m_ended)
                return;
            m_ended = true;
            g_autoptr(GError) failure = g_error_new_literal(urlErrorQuark(), int(error), describe(error));
            webkit_uri_scheme_request_finish_error(m_request.get(), failure);
            ended();
        }

    private:
        void ended()
        {
            if (m_onEnded)
                std::exchange(m_onEnded, nullptr)(this);
        }

        GObjectPtr<WebKitURISchemeRequest> m_request;
        std::function<void(GtkSchemeTask*)> m_onEnded;
        std::optional<HttpResponse> m_response;
        std::vector<std::uint8_t> m_body;
        bool m_ended = false;
    };

} // namespace

// The requests of the private scheme under way, each kept until it is answered. The context's
// scheme callback reaches them through a shared slot, which the view closes when it goes.
struct GtkWebView::SchemeTasks {
    std::shared_ptr<SchemeHandler> handler;
    std::map<GtkSchemeTask*, std::unique_ptr<GtkSchemeTask>> open;
    bool closed = false;
};

namespace {

    void startSchemeRequest(WebKitURISchemeRequest* request, gpointer data)
    {
        std::shared_ptr<GtkWebView::SchemeTasks> tasks
            = unboxed<std::shared_ptr<GtkWebView::SchemeTasks>>(data);
        std::weak_ptr<GtkWebView::SchemeTasks> slot = tasks;
        auto task = std::make_unique<GtkSchemeTask>(request, [slot](GtkSchemeTask* ended) {
            if (std::shared_ptr<GtkWebView::SchemeTasks> open = slot.lock())
                open->open.erase(ended);
        });
        GtkSchemeTask& started = *task;
        if (tasks->closed) {
            started.didFailWithError(UrlError::badURL);
            return;
        }
        tasks->open.emplace(&started, std::move(task));
        // The task may be answered, and gone, before this returns.
        tasks->handler->startURLSchemeTask(started);
    }

    constexpr guint kProbeIntervalSeconds = 5;

    void setBackground(WebKitWebView* view, Color color)
    {
        GdkRGBA rgba { color.red, color.green, color.blue, color.alpha };
        webkit_web_view_set_background_color(view, &rgba);
    }

    // What an answer to a probe needs to find its view, if the view is still there.
    struct ProbeTicket {
        GtkWebView* view;
        GObjectPtr<GCancellable> cancellable;
        std::uint64_t number;
    };
} // namespace

GtkWebView::GtkWebView(WebViewConfiguration configuration, const WebViewEnvironment& environment)
    : m_handler(std::move(configuration.schemeHandler))
    , m_report(environment.report)
    , m_pageBackground(configuration.pageBackground)
    , m_self(std::make_shared<GtkWebView*>(this))
{
    m_webPage = configuration.webPage;
    // A scene or page that keeps its cookies and storage apart from the others' has folders of
    // its own beside the default ones.
    const bool apart = !configuration.storage.empty();
    const std::filesystem::path dataFolder
        = apart ? environment.dataFolder.parent_path() / configuration.storage : environment.dataFolder;
    const std::filesystem::path cacheFolder
        = apart ? environment.cacheFolder.parent_path() / configuration.storage : environment.cacheFolder;
    std::string data = dataFolder.string();
    std::string cache = cacheFolder.string();
    g_autoptr(WebKitWebsiteDataManager) dataManager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    webkit_website_data_manager_set_tls_errors_policy(dataManager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    m_context
        = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(dataManager));
    // Every answer of the scheme says no-cache, so a memory cache would hold nothing worth keeping;
    // a web page gets WebKit's own cache.
    webkit_web_context_set_cache_model(
        m_context.get(), m_webPage ? WEBKIT_CACHE_MODEL_WEB_BROWSER : WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    if (m_handler && !configuration.scheme.empty() && !m_webPage) {
        const char* scheme = configuration.scheme.c_str();
        m_schemeTasks = std::make_shared<SchemeTasks>();
        m_schemeTasks->handler = m_handler;
        webkit_web_context_register_uri_scheme(m_context.get(), scheme, startSchemeRequest,
            box(m_schemeTasks), freeBoxed<std::shared_ptr<SchemeTasks>>);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context.get());
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }

    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    for (const UserScript& script : configuration.userScripts) {
        g_autoptr(WebKitUserScript) userScript = webkit_user_script_new(script.source.c_str(),
            script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                 : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            script.atDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                   : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
            nullptr, nullptr);
        webkit_user_content_manager_add_script(content, userScript);
    }
    g_autoptr(WebKitUserScript) reportScript = webkit_user_script_new(kReportScript,
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, reportScript);
    if (m_handler && !configuration.scheme.empty() && !m_webPage) {
        std::string media = kMediaFromSchemeScript;
        media.replace(media.find("SCHEME"), 6, configuration.scheme);
        g_autoptr(WebKitUserScript) mediaScript
            = webkit_user_script_new(media.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, mediaScript);
    }
    m_scriptMessage = connectSignal<void(WebKitUserContentManager*, WebKitJavascriptResult*)>(content,
        (std::string("script-message-received::") + kReportHandler).c_str(),
        [this](WebKitUserContentManager*, WebKitJavascriptResult* message) { scriptMessage(message); });
    webkit_user_content_manager_register_script_message_handler(content, kReportHandler);

    bool mediaNeedsGesture = configuration.mediaRequiresUserAction;
    g_autoptr(WebKitSettings) settings = webkit_settings_new();
    webkit_settings_set_media_playback_requires_user_gesture(settings, mediaNeedsGesture);
    if (!environment.hardwareAcceleration) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        // WebGL still renders through the software GL then, at a core or more for a full-screen
        // scene; a scene that can do without falls back to its 2D canvas, a fraction of that.
        webkit_settings_set_enable_webgl(settings, configuration.webGLInSoftware);
    }
    g_autoptr(WebKitWebsitePolicies) policies = webkit_website_policies_new_with_policies(
        "autoplay", mediaNeedsGesture ? WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND : WEBKIT_AUTOPLAY_ALLOW, nullptr);

    m_view = GObjectPtr<WebKitWebView>::retain(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(),
            "user-content-manager", content, "settings", settings, "website-policies", policies, nullptr)));

    m_guard = std::make_unique<PageGuard>(
        m_view.get(), m_context.get(), [this](PageReport kind, const std::string& text) {
            if (m_delegate)
                m_delegate->pageDidReport(kind, text);
        });
    makeStack();

    m_loadChanged = connectSignal<void(WebKitWebView*, WebKitLoadEvent)>(
        m_view.get(), "load-changed", [this](WebKitWebView*, WebKitLoadEvent event) { loadChanged(event); });
    m_loadFailedSignal = connectSignal<gboolean(WebKitWebView*, WebKitLoadEvent, char*, GError*)>(
        m_view.get(), "load-failed", [this](WebKitWebView*, WebKitLoadEvent event, char*, GError* error) {
            return loadFailed(event, error);
        });
    m_resourceLoadStarted
        = connectSignal<void(WebKitWebView*, WebKitWebResource*, WebKitURIRequest*)>(m_view.get(),
            "resource-load-started", [this](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*) {
                resourceLoadStarted(resource);
            });
    m_processTerminated = connectSignal<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
        m_view.get(), "web-process-terminated", [this](WebKitWebView*, WebKitWebProcessTerminationReason) {
            stopTimeout();
            // Nothing is left to hold; the last frame stays in place until a load.
            stopHolding();
            m_processHold.release();
            setBackground(m_view.get(), m_underPageBackground);
            // The lost process's probe is answered by nothing; the next process starts afresh.
            m_probeAwaited = 0;
            if (m_delegate)
                m_delegate->webContentProcessDidTerminate();
        });

    m_probeCancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    if (configuration.memoryLimitBytes)
        m_memoryLimit.emplace(configuration.memoryLimitBytes);
    watch(true);
}

void GtkWebView::watch(bool watching)
{
    if (!watching) {
        if (guint source = std::exchange(m_probeTimer, 0))
            g_source_remove(source);
        if (guint source = std::exchange(m_memoryTimer, 0))
            g_source_remove(source);
        return;
    }
    if (!m_probeTimer)
        m_probeTimer = g_timeout_add_seconds(kProbeIntervalSeconds, probe, this);
    if (m_memoryLimit && !m_memoryTimer) {
        m_ticksToRescan = 0;
        m_memoryTimer = g_timeout_add(kMemoryCheckMilliseconds, checkMemory, this);
    }
}

gboolean GtkWebView::checkMemory(gpointer data)
{
    auto* self = static_cast<GtkWebView*>(data);
    // A new process (after a loss, or for a new page) is found within a second.
    const bool rescan = self->m_ticksToRescan == 0;
    self->m_ticksToRescan = rescan ? 1000 / kMemoryCheckMilliseconds : self->m_ticksToRescan - 1;
    std::optional<std::uint64_t> ended = self->m_memoryLimit->check(rescan);
    if (ended && self->m_report)
        self->m_report("the page's web process used " + std::to_string(*ended >> 20) + " MiB, more than the "
            + std::to_string(self->m_memoryLimit->limit() >> 20) + " MiB a page may have; it was ended");
    return G_SOURCE_CONTINUE;
}

void GtkWebView::makeStack()
{
    m_stack = GObjectPtr<GtkWidget>::retain(gtk_stack_new());
    m_frozen = GObjectPtr<GtkWidget>::retain(gtk_drawing_area_new());
    m_drawFrozen = connectSignal<gboolean(GtkWidget*, cairo_t*)>(
        m_frozen.get(), "draw", [this](GtkWidget*, cairo_t* cairo) -> gboolean {
            if (m_lastFrame) {
                cairo_set_source_surface(cairo, m_lastFrame, 0, 0);
                cairo_paint(cairo);
            }
            return TRUE;
        });
    gtk_stack_add_named(GTK_STACK(m_stack.get()), GTK_WIDGET(m_view.get()), "page");
    gtk_stack_add_named(GTK_STACK(m_stack.get()), m_frozen.get(), "frozen");
    gtk_widget_show(GTK_WIDGET(m_view.get()));
    gtk_widget_show(m_frozen.get());
    gtk_stack_set_visible_child(GTK_STACK(m_stack.get()), GTK_WIDGET(m_view.get()));
    // The stack has no window of its own and would give its parent's the input shape it
    // has, a whole one, when realized: a wallpaper window that takes every click. An event
    // box's own window takes that in its place.
    m_box = GObjectPtr<GtkWidget>::retain(gtk_event_box_new());
    gtk_container_add(GTK_CONTAINER(m_box.get()), m_stack.get());
    gtk_widget_show(m_stack.get());
}

GtkWebView::~GtkWebView()
{
    *m_self = nullptr;
    m_guard.reset();
    // What is still being read is answered no more; each request is failed as its task goes.
    if (m_schemeTasks) {
        m_schemeTasks->closed = true;
        for (auto& [task, owned] : m_schemeTasks->open)
            m_schemeTasks->handler->stopURLSchemeTask(*task);
        std::map<GtkSchemeTask*, std::unique_ptr<GtkSchemeTask>> open = std::move(m_schemeTasks->open);
        m_schemeTasks->open.clear();
    }
    stopHolding();
    // Held processes are let go, so that they see their view gone and end.
    m_processHold.release();
    stopTimeout();
    watch(false);
    g_cancellable_cancel(m_probeCancellable.get());
    if (m_lastFrame)
        cairo_surface_destroy(m_lastFrame);
    m_drawFrozen.disconnect();
    m_resourceLoadStarted.disconnect();
    m_scriptMessage.disconnect();
    m_loadChanged.disconnect();
    m_loadFailedSignal.disconnect();
    m_processTerminated.disconnect();
}

void GtkWebView::setUnderPageBackgroundColor(Color color)
{
    m_underPageBackground = color;
    setBackground(m_view.get(), color);
}

void GtkWebView::loadRequest(const UrlRequest& request)
{
    // A held page cannot load; the core holds it again once the load has finished.
    setThrottled(false);
    m_loading = true;
    m_ticksToRescan = 0;
    stopTimeout();
    m_timedOut = false;
    g_autoptr(WebKitURIRequest) uriRequest = webkit_uri_request_new(asciiAddress(request.url).c_str());
    webkit_web_view_load_request(m_view.get(), uriRequest);
    if (request.timeoutSeconds > 0) {
        m_timeout = g_timeout_add_full(
            G_PRIORITY_DEFAULT, guint(std::lround(request.timeoutSeconds * 1000.0)), timedOut, this, nullptr);
    }
}

void GtkWebView::evaluateJavaScript(const std::string& script)
{
    webkit_web_view_evaluate_javascript(
        m_view.get(), script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkWebView::setMuted(bool muted)
{
    webkit_web_view_set_is_muted(m_view.get(), muted);
}

void GtkWebView::setThrottled(bool throttled)
{
    if (throttled == m_throttled)
        return;
    m_throttled = throttled;
    stopHolding();
    if (!throttled)
        return release();
    // A page that is loading is held once it has loaded.
    if (!m_loading)
        beginHold();
}

void GtkWebView::beginHold()
{
    // The page is hidden once its last frame is in the picture, or at once if there is none.
    if (!gtk_widget_get_mapped(GTK_WIDGET(m_view.get())))
        return showFrozen();
    // A page told to stop right after its load is still fetching and drawing what it shows
    // first; it gets a moment for that.
    const gint64 sinceLoad = (g_get_monotonic_time() - m_loadFinishedAt) / 1000;
    if (m_loadFinishedAt && sinceLoad < gint64(kFirstDrawingMilliseconds)) {
        m_holdTimer = g_timeout_add(guint(gint64(kFirstDrawingMilliseconds) - sinceLoad), waitForFrame, this);
        return;
    }
    waitForFrame(this);
}

gboolean GtkWebView::waitForFrame(gpointer data)
{
    // The picture waits for one more frame of the page, as long as the page gives one in time.
    auto* self = static_cast<GtkWebView*>(data);
    self->m_holdTimer = 0;
    self->m_holdCancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    webkit_web_view_call_async_javascript_function(self->m_view.get(), kFrameDrawnScript, -1, nullptr,
        nullptr, nullptr, self->m_holdCancellable.get(), frameDrawn, self);
    self->m_holdTimer = g_timeout_add(kFrameWaitMilliseconds, frameTimedOut, self);
    return G_SOURCE_REMOVE;
}

void GtkWebView::frameDrawn(GObject* view, GAsyncResult* result, gpointer data)
{
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value
        = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return; // the view is gone, or runs again
    static_cast<GtkWebView*>(data)->freeze();
}

gboolean GtkWebView::frameTimedOut(gpointer data)
{
    auto* self = static_cast<GtkWebView*>(data);
    self->m_holdTimer = 0;
    self->freeze();
    return G_SOURCE_REMOVE;
}

void GtkWebView::freeze()
{
    stopHolding();
    // The picture is what the view shows now, drawn from its own copy of the page at the
    // screen's device pixels: no round trip to a page that may be busy.
    GtkWidget* page = GTK_WIDGET(m_view.get());
    const int scale = gtk_widget_get_scale_factor(page);
    const int width = gtk_widget_get_allocated_width(page);
    const int height = gtk_widget_get_allocated_height(page);
    if (m_lastFrame)
        cairo_surface_destroy(std::exchange(m_lastFrame, nullptr));
    if (width > 0 && height > 0) {
        m_lastFrame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
        cairo_surface_set_device_scale(m_lastFrame, scale, scale);
        cairo_t* cairo = cairo_create(m_lastFrame);
        gtk_widget_draw(page, cairo);
        cairo_destroy(cairo);
    }
    showFrozen();
}

void GtkWebView::showFrozen()
{
    gtk_widget_queue_draw(m_frozen.get());
    gtk_stack_set_visible_child(GTK_STACK(m_stack.get()), m_frozen.get());
    // A hidden page asks for no more display refreshes only after a few that it did not use;
    // held before that, the view would go on refreshing it for nothing.
    if (guint source = std::exchange(m_holdTimer, 0))
        g_source_remove(source);
    m_holdTimer = g_timeout_add(kHiddenSettleMilliseconds, holdTimedOut, this);
}

gboolean GtkWebView::holdTimedOut(gpointer data)
{
    auto* self = static_cast<GtkWebView*>(data);
    self->m_holdTimer = 0;
    self->holdProcesses();
    return G_SOURCE_REMOVE;
}

void GtkWebView::holdProcesses()
{
    stopHolding();
    // A held process answers nothing and is not stuck for that, nor does it grow: the watchdog
    // and the memory check do not wake this process for it meanwhile.
    watch(false);
    if (m_processHold.hold() == 0 && !m_toldNotHeld && m_report) {
        m_toldNotHeld = true;
        m_report("the page's web process could not be held: none was found among this process's children; "
                 "a page held at rate 0 may still run its workers");
    }
    // An answer the probe awaits would be late by the time of the hold.
    m_probeAwaited = 0;
}

void GtkWebView::stopHolding()
{
    if (m_holdCancellable)
        g_cancellable_cancel(m_holdCancellable.get());
    m_holdCancellable.reset();
    if (guint source = std::exchange(m_holdTimer, 0))
        g_source_remove(source);
}

void GtkWebView::release()
{
    m_processHold.release();
    m_probeAwaited = 0;
    watch(true);
    gtk_stack_set_visible_child(GTK_STACK(m_stack.get()), GTK_WIDGET(m_view.get()));
}

void GtkWebView::resourceLoadStarted(WebKitWebResource* resource)
{
    // The resource may outlive the view: its handler reaches the view through a shared slot that
    // the view empties when it goes.
    auto finished = +[](WebKitWebResource* resource, gpointer data) {
        GtkWebView* self = *unboxed<std::shared_ptr<GtkWebView*>>(data);
        WebKitURIResponse* response = webkit_web_resource_get_response(resource);
        if (!self || !self->m_delegate || !response || webkit_uri_response_get_status_code(response) != 404)
            return;
        const char* uri = webkit_web_resource_get_uri(resource);
        self->m_delegate->pageDidReport(PageReport::notFound, uri ? uri : "");
    };
    g_signal_connect_data(
        resource, "finished", G_CALLBACK(finished), box(m_self),
        [](gpointer data, GClosure*) { freeBoxed<std::shared_ptr<GtkWebView*>>(data); }, GConnectFlags(0));
}

void GtkWebView::scriptMessage(WebKitJavascriptResult* message)
{
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    if (!m_delegate || !jsc_value_is_string(value))
        return;
    g_autofree char* text = jsc_value_to_string(value);
    std::string_view report = text ? text : "";
    const std::size_t newline = report.find('\n');
    if (newline == std::string_view::npos)
        return;
    const std::string_view kind = report.substr(0, newline);
    const std::string body(report.substr(newline + 1));
    if (kind == "console")
        m_delegate->pageDidReport(PageReport::consoleError, body);
    else if (kind == "exception")
        m_delegate->pageDidReport(PageReport::uncaughtException, body);
}

void GtkWebView::checkCommittedPage()
{
    WebKitWebResource* document = webkit_web_view_get_main_resource(m_view.get());
    WebKitURIResponse* response = document ? webkit_web_resource_get_response(document) : nullptr;
    const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
    if (status < 400)
        return;
    m_loadFailed = true;
    stopTimeout();
    webkit_web_view_stop_loading(m_view.get());
    if (m_delegate)
        m_delegate->didFailNavigation("the server answered with HTTP status " + std::to_string(status));
}

void GtkWebView::loadChanged(WebKitLoadEvent event)
{
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED)
        m_ticksToRescan = 0; // the load may have a process of its own
    if (event == WEBKIT_LOAD_STARTED)
        m_loadFailed = false;
    if (event == WEBKIT_LOAD_COMMITTED && m_pageBackground)
        setBackground(m_view.get(), *m_pageBackground);
    if (event == WEBKIT_LOAD_COMMITTED && m_webPage)
        checkCommittedPage();
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    m_loadFinishedAt = g_get_monotonic_time();
    if (std::exchange(m_loading, false) && m_throttled)
        beginHold();
    stopTimeout();
    // The finish that follows a failure is the failure's own, not a page.
    if (!m_loadFailed && m_delegate)
        m_delegate->didFinishNavigation();
}

gboolean GtkWebView::loadFailed(WebKitLoadEvent event, GError* error)
{
    const bool reported = m_loadFailed;
    m_loadFailed = true;
    // A load that a newer one cancelled, or one failed already (an error status), says nothing.
    if (reported
        || (!m_timedOut && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)))
        return TRUE;
    stopTimeout();
    std::string description
        = m_timedOut ? "The request timed out." : (error ? error->message : "unknown error");
    m_timedOut = false;
    if (m_delegate) {
        if (event == WEBKIT_LOAD_COMMITTED)
            m_delegate->didFailNavigation(description);
        else
            m_delegate->didFailProvisionalNavigation(description);
    }
    return TRUE; // no error page of WebKit's own
}

void GtkWebView::stopTimeout()
{
    if (guint source = std::exchange(m_timeout, 0))
        g_source_remove(source);
}

gboolean GtkWebView::timedOut(gpointer data)
{
    auto* self = static_cast<GtkWebView*>(data);
    self->m_timeout = 0;
    self->m_timedOut = true;
    webkit_web_view_stop_loading(self->m_view.get());
    return G_SOURCE_REMOVE;
}

gboolean GtkWebView::probe(gpointer data)
{
    auto* self = static_cast<GtkWebView*>(data);
    if (self->m_probeAwaited) {
        double waited = double(g_get_monotonic_time() - self->m_probeSent) / G_TIME_SPAN_SECOND;
        if (waited >= kStuckSeconds) {
            self->m_probeAwaited = 0;
            if (self->m_delegate)
                self->m_delegate->webContentProcessStoppedAnswering(waited);
            webkit_web_view_terminate_web_process(self->m_view.get());
        }
        return G_SOURCE_CONTINUE;
    }
    self->m_probeAwaited = ++self->m_probeNumber;
    self->m_probeSent = g_get_monotonic_time();
    auto* ticket = new ProbeTicket { self, self->m_probeCancellable, self->m_probeAwaited };
    webkit_web_view_evaluate_javascript(
        self->m_view.get(), "0", -1, nullptr, nullptr, self->m_probeCancellable.get(), probeAnswered, ticket);
    return G_SOURCE_CONTINUE;
}

void GtkWebView::probeAnswered(GObject* view, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<ProbeTicket> ticket(static_cast<ProbeTicket*>(data));
    // Any answer counts, an error too (no document yet, or the process went away).
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value
        = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (g_cancellable_is_cancelled(ticket->cancellable.get()))
        return; // the view is gone
    if (ticket->view->m_probeAwaited == ticket->number)
        ticket->view->m_probeAwaited = 0;
}

} // namespace vesko::platform::gtk
