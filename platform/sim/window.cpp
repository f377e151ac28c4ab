/*
 * Stands in for a window, its web view and the requests of a private scheme by tracing calls and
 * keeping the latest values in public fields that tests can read. A request begins in
 * SimWebView::sendSchemeRequest, which passes a SimSchemeTask to the configured handler. The
 * handler answers with response, data and finish, or with a failure alone, at once or later. The
 * task warns about calls out of order but still applies them, so a test sees both the warning and
 * the resulting state.
 */
#include "platform/sim/window.h"

#include "digest/sha256.h"

#include <algorithm>

namespace vesko::platform::sim {

namespace {

    // Joined without spaces, in the order red, green, blue, alpha.
    std::string formatColor(const Color& color)
    {
        return formatNumber(color.red) + "," + formatNumber(color.green) + "," + formatNumber(color.blue)
            + "," + formatNumber(color.alpha);
    }

    // The four headers of a scheme answer come first, in a fixed order, whatever order the
    // response gives them in; a missing one shows as "(none)" and any other follows.
    constexpr const char* kAnswerHeaders[]
        = { "Content-Type", "Content-Length", "Cache-Control", "Access-Control-Allow-Origin" };

    // Each entry starts with a space, so didFinish can put the status code directly in front: "200
    // Content-Type=...".
    std::string describeHeaders(const HttpResponse& response)
    {
        std::string text;
        for (const char* name : kAnswerHeaders) {
            // Names are compared exactly: "content-type" shows as "(none)" here and again under
            // its own spelling in the second loop. Of several fields with one known name, the
            // first is shown.
            auto found = std::find_if(response.headerFields.begin(), response.headerFields.end(),
                [name](const auto& field) { return field.first == name; });
            text += std::string(" ") + name + "="
                + (found == response.headerFields.end() ? "(none)" : found->second);
        }
        // A named field, not a structured binding: clang 14 cannot capture those in a lambda.
        for (const auto& field : response.headerFields) {
            const std::string& name = field.first;
            if (std::find_if(std::begin(kAnswerHeaders), std::end(kAnswerHeaders),
                    [&name](const char* known) { return name == known; })
                == std::end(kAnswerHeaders))
                text += " " + name + "=" + field.second;
        }
        return text;
    }

} // namespace

int urlErrorCode(UrlError error)
{
    switch (error) {
    case UrlError::badURL:
        return -1000;
    case UrlError::cannotParseResponse:
        return -1017;
    }
    // Reached by a value that none of the cases names.
    return -1;
}

std::int64_t windowLevel(WindowLayer layer)
{
    // Below the desktop this gives -2147483603 - 1 = -2147483604; above the windows it gives 3.
    return layer == WindowLayer::aboveWindows ? kFloatingWindowLevel : kDesktopIconWindowLevel - 1;
}

SimWindow::SimWindow(Trace& trace, const World& world, const WindowDescription& description)
    : title(description.title)
    , backgroundColor(description.background)
    , frame(description.contentRect)
    , m_trace(trace)
    , m_world(world)
{
    m_trace.record("window", "create", description.contentRect);
    m_trace.call("window.describe", description.title, "background", formatColor(description.background));
    // Going through setLayer keeps `layer` and `level` in step from the start and writes the level
    // line after the create line.
    setLayer(description.layer);
}

void SimWindow::setLayer(WindowLayer newLayer)
{
    layer = newLayer;
    level = windowLevel(newLayer);
    m_trace.record("window", "level", level);
}

void SimWindow::setDelegate(WindowDelegate* newDelegate)
{
    m_trace.call(newDelegate ? "window.setDelegate" : "window.setDelegate none");
    // A plain pointer, not owned: the delegate has to outlive its use or be cleared with null.
    delegate = newDelegate;
}

void SimWindow::setContentView(std::shared_ptr<WebView> view)
{
    // The line is written before the move, since `view` is empty afterwards.
    m_trace.call(view ? "window.setContentView" : "window.setContentView none");
    contentView = std::move(view);
}

void SimWindow::showInPlace()
{
    m_trace.record("window", "front");
    orderedFront = true;
}

void SimWindow::setFrame(Rect newFrame, bool display)
{
    m_trace.record("window", "frame", newFrame);
    // The flag is not stored; a false value shows up just as this extra call line.
    if (!display)
        m_trace.call("window.setFrame without display");
    frame = newFrame;
}

void SimWindow::setAboveDesktopIcons(bool above)
{
    // Leaves no state behind, so the trace is the one place to check it.
    m_trace.record("window", "above desktop icons", above);
}

bool SimWindow::occlusionStateVisible() const
{
    m_trace.call("window.occlusionStateVisible", "->", m_world.windowVisible);
    return m_world.windowVisible;
}

SimSchemeTask::SimSchemeTask(Trace& trace, std::optional<std::string> url)
    : m_trace(trace)
    , m_url(std::move(url))
{
}

std::optional<std::string> SimSchemeTask::requestUrl() const
{
    m_trace.call("task.requestUrl", "->", m_url);
    return m_url;
}

// Warns and returns, so the calling method carries on with the call it complained about.
void SimSchemeTask::misuse(const std::string& what)
{
    m_trace.warning("scheme task for " + m_url.value_or("no URL") + ": " + what);
}

void SimSchemeTask::didReceiveResponse(const HttpResponse& received)
{
    m_trace.call("task.didReceiveResponse", received.statusCode, received.httpVersion, received.url);
    // Tested before the assignment below, which would make each first response look like a second
    // one.
    if (m_ended || response)
        misuse("a response after the task ended or had one");
    response = received;
}

void SimSchemeTask::didReceiveData(std::vector<std::uint8_t>&& received)
{
    m_trace.call("task.didReceiveData", received.size());
    // An empty body still counts as data, because the optional then holds an empty vector. The
    // size is traced above, before the bytes are moved away.
    if (m_ended || !response || body)
        misuse("data without a response, twice, or after the task ended");
    body = std::move(received);
}

void SimSchemeTask::didFinish()
{
    // The response line below dereferences both optionals, so this branch must return before it.
    // The task is ended all the same, which lets the view release it.
    if (m_ended || !response || !body) {
        m_trace.call("task.didFinish");
        misuse("a finish without a response and data, or after the task ended");
        m_ended = true;
        finished = true;
        return;
    }
    m_ended = true;
    finished = true;
    // One line sums up the exchange; the digest lets a trace show a change in the body without
    // holding its bytes.
    m_trace.record("response", std::to_string(response->statusCode) + describeHeaders(*response),
        keyed("data", body->size()), keyed("sha256", digest::toHex(digest::sha256(*body))));
}

void SimSchemeTask::didFailWithError(UrlError failure)
{
    // A failure has to stand alone: once a response was received, it draws a warning but is still
    // stored and recorded.
    if (m_ended || response)
        misuse("a failure after a response or after the task ended");
    m_ended = true;
    error = failure;
    m_trace.record("fail", urlErrorCode(failure));
}

SimWebView::SimWebView(Trace& trace, Rect viewFrame, WebViewConfiguration configuration)
    : frame(viewFrame)
    , m_trace(trace)
    , m_configuration(std::move(configuration))
{
    m_trace.record("view", m_configuration.webPage ? "create page" : "create", viewFrame);
    m_trace.call("view.configuration", keyed("scheme", m_configuration.scheme),
        keyed("handler", m_configuration.schemeHandler ? "set" : "none"),
        keyed("mediaRequiringUserAction", m_configuration.mediaRequiresUserAction ? "all" : "0"),
        keyed("userScripts", m_configuration.userScripts.size()));
    for (const UserScript& script : m_configuration.userScripts) {
        // Gives the length of the source rather than its text.
        m_trace.call("view.userScript", script.atDocumentStart ? "atDocumentStart" : "atDocumentEnd",
            script.mainFrameOnly ? "mainFrameOnly" : "allFrames", keyed("bytes", script.source.size()));
    }
}

void SimWebView::setUnderPageBackgroundColor(Color color)
{
    m_trace.call("view.setUnderPageBackgroundColor", formatColor(color));
    underPageBackgroundColor = color;
}

void SimWebView::setNavigationDelegate(NavigationDelegate* delegate)
{
    m_trace.call(delegate ? "view.setNavigationDelegate" : "view.setNavigationDelegate none");
    navigationDelegate = delegate;
}

void SimWebView::loadRequest(const UrlRequest& request)
{
    m_trace.record(
        "load", request.url, keyed("cache", kProtocolCachePolicy), keyed("timeout", request.timeoutSeconds));
    // Nothing is fetched and no navigation event follows; the request is kept for tests to read.
    loads.push_back(request);
}

void SimWebView::evaluateJavaScript(const std::string& script)
{
    m_trace.record("js", script);
    scripts.push_back(script);
}

void SimWebView::setThrottled(bool throttled)
{
    // Recorded only; scripts and requests sent afterwards are handled as before.
    m_trace.record("view", throttled ? "throttled" : "running");
}

void SimWebView::setMuted(bool muted)
{
    m_trace.record("view", muted ? "muted" : "sound on");
}

std::shared_ptr<SimSchemeTask> SimWebView::sendSchemeRequest(std::optional<std::string> url)
{
    // A web page's context has no private scheme.
    if (!m_configuration.schemeHandler || m_configuration.webPage)
        return nullptr;
    m_trace.event("scheme request " + url.value_or("without a URL"));
    auto task = std::make_shared<SimSchemeTask>(m_trace, std::move(url));
    // The handler receives a bare reference and may answer after it returns, so this list keeps
    // the task alive until then.
    m_openTasks.push_back(task);
    m_configuration.schemeHandler->startURLSchemeTask(*task);
    // Clears this task if it was answered at once, and earlier ones that ended since the last
    // request. One that ends later stays listed until the next request.
    std::erase_if(m_openTasks, [](const auto& open) { return open->ended(); });
    return task;
}

} // namespace vesko::platform::sim
