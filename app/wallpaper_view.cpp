#include "app/wallpaper_view.h"

#include "app/wallpaper_app.h"

#include "content/nimbrel_scheme_handler.h"
#include "digest/sha256.h"
#include <string_view>

namespace vesko {

const std::string_view kRateScript
    = "(() => {\n"
      "  let wanted = 30, applied;\n"
      "  function apply() {\n"
      "    if (typeof window.nimbrelRate !== 'function') return false;\n"
      "    if (wanted !== applied) { window.nimbrelRate(wanted); applied = wanted; }\n"
      "    return true;\n"
      "  }\n"
      "  window.__wallpaperSetRate = rate => { wanted = rate; apply(); };\n"
      "  const startup = setInterval(() => { if (apply()) clearInterval(startup); }, 100);\n"
      "})();";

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

    // White, as browsers draw a page that has no background of its own.
    constexpr platform::Color kPageWhite { 1.0, 1.0, 1.0, 1.0 };

    // Ten times what the bundled scene takes (about 70 MiB private), and with the rest of the
    // wallpaper's processes well within 1.5 GiB, whatever a page does.
    constexpr std::uint64_t kPageMemoryLimitBytes = std::uint64_t { 768 } << 20;

    void forUsersContent(platform::WebViewConfiguration& configuration)
    {
        configuration.webGLInSoftware = true;
        configuration.pageBackground = kPageWhite;
    }
} // namespace

std::string viewScript(std::string_view view)
{
    return "window.nimbrelView?.('" + scriptStringContent(view) + "')";
}

std::string storageOf(const app::WallpaperScene& scene)
{
    if (scene.isBundled())
        return {};
    if (scene.page)
        return "WebPages/" + digest::toHex(digest::sha256(*scene.page)).substr(0, 32);
    return "Scenes/" + scene.name;
}

std::shared_ptr<platform::WebView> makeWallpaperView(platform::Platform& platform, platform::Rect frame,
    std::shared_ptr<platform::SchemeHandler> handler, Content content, std::string storage)
{
    platform::WebViewConfiguration configuration;
    configuration.schemeHandler = std::move(handler);
    configuration.scheme = std::string(content::NimbrelSchemeHandler::scheme);
    configuration.mediaRequiresUserAction = false;
    configuration.userScripts.push_back({ std::string(kRateScript), true, true });
    configuration.memoryLimitBytes = kPageMemoryLimitBytes;
    configuration.storage = std::move(storage);
    if (content == Content::users)
        forUsersContent(configuration);
    std::shared_ptr<platform::WebView> view = platform.makeWebView(frame, std::move(configuration));
    view->setUnderPageBackgroundColor(kWallpaperColor);
    return view;
}

std::shared_ptr<platform::WebView> makePageView(
    platform::Platform& platform, platform::Rect frame, std::string storage)
{
    platform::WebViewConfiguration configuration;
    configuration.webPage = true;
    configuration.mediaRequiresUserAction = false;
    configuration.userScripts.push_back({ std::string(kRateScript), true, true });
    configuration.memoryLimitBytes = kPageMemoryLimitBytes;
    configuration.storage = std::move(storage);
    forUsersContent(configuration);
    std::shared_ptr<platform::WebView> view = platform.makeWebView(frame, std::move(configuration));
    view->setUnderPageBackgroundColor(kWallpaperColor);
    return view;
}

} // namespace vesko
