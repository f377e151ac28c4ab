// Entry URLs and URL texts survive the round trip through our URL components. The input is tried
// twice: as a camera view, whose entry URL must parse back to the scheme, host, path and query
// items it was built from; and as URL text, which, when it parses, must be built back to exactly
// the same text, with setters that keep what they were given.

#include "app/entry_url.h"
#include "content/nimbrel_scheme_handler.h"
#include "url/url_components.h"
#include "util/utf8.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using vesko::url::QueryItem;
using vesko::url::UrlComponents;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void entryUrlOfView(std::string_view view)
{
    const std::string text = vesko::app::wallpaperEntryURL(view);
    const std::optional<UrlComponents> parsed = UrlComponents::parse(text);
    require(parsed.has_value());
    require(parsed->scheme() == std::string(vesko::content::NimbrelSchemeHandler::scheme));
    require(parsed->host() == std::string(vesko::content::NimbrelSchemeHandler::host));
    require(parsed->path() == "/ovix/index.html");
    require(parsed->string() == text);
    const std::optional<std::vector<QueryItem>> items = parsed->queryItems();
    // A view that is not UTF-8 still gives a URL, whose query then has no text to decode to.
    if (vesko::isUtf8(view))
        require(items == std::vector<QueryItem> { { "app", "1" }, { "view", std::string(view) } });
    else
        require(!items.has_value());
}

void urlText(std::string_view text)
{
    std::optional<UrlComponents> parsed = UrlComponents::parse(text);
    if (!parsed)
        return;
    // URLs are taken as written: nothing is normalised or re-encoded.
    require(parsed->string() == text);

    // Decoded parts set back are encoded so that they decode to themselves again.
    if (std::optional<std::vector<QueryItem>> items = parsed->queryItems()) {
        UrlComponents rebuilt = *parsed;
        rebuilt.setQueryItems(*items);
        if (std::optional<std::string> again = rebuilt.string()) {
            std::optional<UrlComponents> reparsed = UrlComponents::parse(*again);
            require(reparsed.has_value());
            // "?" alone has no items, and no items may be written as no query at all.
            require(reparsed->queryItems().value_or(std::vector<QueryItem> {}) == *items);
        }
    }
    if (std::optional<std::string> path = parsed->path()) {
        UrlComponents rebuilt = *parsed;
        rebuilt.setPath(*path);
        if (std::optional<std::string> again = rebuilt.string()) {
            std::optional<UrlComponents> reparsed = UrlComponents::parse(*again);
            require(reparsed.has_value());
            // One trailing "/" is dropped by the accessor, so the path set may lose another.
            std::optional<std::string> back = reparsed->path();
            require(back.has_value());
            require(*back == *path || *back + "/" == *path);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    entryUrlOfView(input);
    urlText(input);
    return 0;
}
