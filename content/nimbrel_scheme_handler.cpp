#include "content/nimbrel_scheme_handler.h"

#include "url/url_components.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace vesko::content {

namespace {

    constexpr std::string_view kNotFound = "Not found";

    std::optional<std::filesystem::path> standardised(std::optional<std::filesystem::path> root)
    {
        if (!root)
            return std::nullopt;
        std::filesystem::path path = std::move(*root);
        if (!path.is_absolute()) {
            std::error_code error;
            path = std::filesystem::absolute(path, error);
            if (error)
                return std::nullopt;
        }
        path = path.lexically_normal();
        // lexically_normal keeps a trailing separator as an empty last component; the
        // containment test compares whole components, so the root must not end in one.
        if (!path.has_filename() && path != path.root_path())
            path = path.parent_path();
        return path;
    }

    // Appends the components of `path` to `parts` the way a path is standardised: empty and
    // "." components vanish and ".." removes the component before it (none at the top).
    void appendStandardised(std::vector<std::string_view>& parts, std::string_view path)
    {
        while (!path.empty()) {
            std::size_t slash = path.find('/');
            std::string_view part = path.substr(0, slash);
            path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
            if (part.empty() || part == ".")
                continue;
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
                continue;
            }
            parts.push_back(part);
        }
    }

} // namespace

NimbrelSchemeHandler::NimbrelSchemeHandler(std::optional<std::filesystem::path> root)
    : m_store(standardised(std::move(root)))
{
}

void NimbrelSchemeHandler::setRoot(std::optional<std::filesystem::path> root)
{
    m_store = PackStore(standardised(std::move(root)));
}

NimbrelSchemeHandler NimbrelSchemeHandler::fromResources(std::optional<std::filesystem::path> resourcesFolder)
{
    if (!resourcesFolder)
        return NimbrelSchemeHandler(std::nullopt);
    return NimbrelSchemeHandler(*resourcesFolder / "nimbrels");
}

void NimbrelSchemeHandler::startURLSchemeTask(platform::SchemeTask& task)
{
    std::optional<std::string> urlText = task.requestUrl();
    std::optional<url::UrlComponents> url;
    if (urlText)
        url = url::UrlComponents::parse(*urlText);
    if (!url) {
        task.didFailWithError(platform::UrlError::badURL);
        return;
    }
    if (url->host() != host || !root()) {
        task.didFailWithError(platform::UrlError::badURL);
        return;
    }
    // A path whose escapes do not decode to text names no file the store can hold; it is
    // refused like any other unusable URL rather than read as an empty path.
    std::optional<std::string> path = url->path();
    if (!path) {
        task.didFailWithError(platform::UrlError::badURL);
        return;
    }

    std::string normalised = path->substr(std::min(path->find_first_not_of('/'), path->size()));
    if (normalised.empty() || normalised.back() == '/')
        normalised += "index.html";

    // The request path is standardised together with the root, so a ".." can climb out of the
    // root and back into it; only the result counts.
    const std::string& rootText = root()->native();
    std::vector<std::string_view> rootParts;
    appendStandardised(rootParts, rootText);
    std::vector<std::string_view> parts = rootParts;
    appendStandardised(parts, normalised);
    if (parts.size() <= rootParts.size() || !std::equal(rootParts.begin(), rootParts.end(), parts.begin())) {
        answer(task, *urlText, 403, "text/plain", {});
        return;
    }

    std::string relativePath;
    for (std::size_t i = rootParts.size(); i < parts.size(); ++i) {
        if (!relativePath.empty())
            relativePath.push_back('/');
        relativePath += parts[i];
    }

    std::optional<std::vector<std::uint8_t>> body = m_store.read(relativePath);
    if (body) {
        answer(task, *urlText, 200, PackStore::contentType(relativePath), std::move(*body));
        return;
    }

    if (m_missing.size() < missingLimit)
        m_missing.push_back(std::move(normalised));
    answer(task, *urlText, 404, "text/plain", { kNotFound.begin(), kNotFound.end() });
}

void NimbrelSchemeHandler::answer(platform::SchemeTask& task, const std::string& url, int statusCode,
    std::string_view contentType, std::vector<std::uint8_t>&& body)
{
    platform::HttpResponse response;
    response.url = url;
    response.statusCode = statusCode;
    response.headerFields = {
        { "Content-Type", std::string(contentType) },
        { "Content-Length", std::to_string(body.size()) },
        { "Cache-Control", "no-cache" },
        { "Access-Control-Allow-Origin", "*" },
    };
    task.didReceiveResponse(response);
    task.didReceiveData(std::move(body));
    task.didFinish();
}

} // namespace vesko::content
