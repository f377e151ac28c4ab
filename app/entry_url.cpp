#include "app/entry_url.h"

#include "content/nimbrel_scheme_handler.h"
#include "url/url_components.h"

#include <cassert>

namespace vesko::app {

std::string wallpaperEntryURL(std::string_view view, std::string_view scene)
{
    url::UrlComponents components;
    components.setScheme(std::string(content::NimbrelSchemeHandler::scheme));
    components.setHost(content::NimbrelSchemeHandler::host);
    components.setPath("/" + std::string(scene) + "/index.html");
    components.setQueryItems({ { "app", "1" }, { "view", std::string(view) } });
    // A valid scheme, a host and a path that begins with "/" always form a URL; the view can
    // only change the query, which is encoded whatever it holds, and the path is encoded too.
    std::optional<std::string> text = components.string();
    assert(text);
    return text.value_or(std::string());
}

} // namespace vesko::app
