// The wallpaper window, the web view and the scheme tasks the view hands to its handler. They
// record every call; the view loads nothing by itself: navigation events and scheme requests
// happen only when the port is asked to send them.
#pragma once

#include "platform/platform.h"
#include "platform/sim/trace.h"
#include "platform/sim/world.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesko::platform::sim {

class SimWebView;

// The window levels of the platform the simulator stands for, as its window server reports
// them: the wallpaper lies one below the desktop icons' level, a peek at the floating level.
inline constexpr std::int64_t kDesktopIconWindowLevel = -2147483603;
inline constexpr std::int64_t kFloatingWindowLevel = 3;
std::int64_t windowLevel(WindowLayer layer);
// Its URL-loading error codes, and the cache policy a request uses (the protocol's default).
int urlErrorCode(UrlError error);
inline constexpr int kProtocolCachePolicy = 0;

class SimWindow final : public Window {
public:
    SimWindow(Trace& trace, const World& world, const WindowDescription& description);

    void setLayer(WindowLayer layer) override;
    void setDelegate(WindowDelegate* delegate) override;
    void setContentView(std::shared_ptr<WebView> view) override;
    void showInPlace() override;
    void setFrame(Rect frame, bool display) override;
    bool occlusionStateVisible() const override;
    // Read without a trace line: the core asks at every change of occlusion.
    bool desktopIconsWindowFound() const override { return m_world.desktopIcons; }
    void setAboveDesktopIcons(bool above) override;

    // What the window holds now, for tests.
    std::string title;
    Color backgroundColor;
    WindowLayer layer = WindowLayer::belowDesktop;
    std::int64_t level = 0; // the layer's level
    Rect frame;
    bool orderedFront = false;
    WindowDelegate* delegate = nullptr;
    std::shared_ptr<WebView> contentView;

private:
    Trace& m_trace;
    const World& m_world;
};

// One request of the private scheme. It checks that the handler keeps the order the web view
// relies on, and records the outcome as one "response" or "fail" line.
class SimSchemeTask final : public SchemeTask {
public:
    SimSchemeTask(Trace& trace, std::optional<std::string> url);

    std::optional<std::string> requestUrl() const override;
    void didReceiveResponse(const HttpResponse& response) override;
    void didReceiveData(std::vector<std::uint8_t>&& body) override;
    void didFinish() override;
    void didFailWithError(UrlError error) override;

    bool ended() const { return m_ended; }
    // What the handler sent, for tests.
    std::optional<HttpResponse> response;
    std::optional<std::vector<std::uint8_t>> body;
    bool finished = false;
    std::optional<UrlError> error;

private:
    // Records a call that breaks the order response, data, finish (or a failure alone).
    void misuse(const std::string& what);

    Trace& m_trace;
    std::optional<std::string> m_url;
    bool m_ended = false;
};

class SimWebView final : public WebView {
public:
    SimWebView(Trace& trace, Rect frame, WebViewConfiguration configuration);

    void setUnderPageBackgroundColor(Color color) override;
    void setNavigationDelegate(NavigationDelegate* delegate) override;
    void loadRequest(const UrlRequest& request) override;
    void evaluateJavaScript(const std::string& script) override;
    void setThrottled(bool throttled) override;
    void setMuted(bool muted) override;

    // Hands a request for `url` (none: a request without a URL) to the configuration's scheme
    // handler. The task stays alive until it ends, even after the handler has returned. Answers
    // none when the view has no handler.
    std::shared_ptr<SimSchemeTask> sendSchemeRequest(std::optional<std::string> url);

    const WebViewConfiguration& configuration() const { return m_configuration; }
    // What the view holds now, for tests.
    Rect frame;
    std::optional<Color> underPageBackgroundColor;
    NavigationDelegate* navigationDelegate = nullptr;
    std::vector<UrlRequest> loads;
    std::vector<std::string> scripts;

private:
    Trace& m_trace;
    WebViewConfiguration m_configuration;
    std::vector<std::shared_ptr<SimSchemeTask>> m_openTasks;
};

} // namespace vesko::platform::sim
