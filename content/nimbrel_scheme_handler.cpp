#include "content/nimbrel_scheme_handler.h"

#include "url/url_components.h"

#include <algorithm>
#include <memory>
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

    // Digits only, and no more than fit: a byte position of a Range header.
    std::optional<std::uint64_t> bytePosition(std::string_view digits)
    {
        if (digits.empty() || digits.size() > 18)
            return std::nullopt;
        std::uint64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return value;
    }

} // namespace

std::optional<ByteRange> parseByteRange(std::string_view header, std::uint64_t size, bool& satisfiable)
{
    satisfiable = true;
    constexpr std::string_view unit = "bytes=";
    auto trimmed = [](std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        return text;
    };
    header = trimmed(header);
    if (header.size() <= unit.size() || header.substr(0, unit.size()) != unit)
        return std::nullopt;
    std::string_view spec = trimmed(header.substr(unit.size()));
    // Several ranges at once are answered with the whole file, as a server may.
    const std::size_t dash = spec.find('-');
    if (spec.find(',') != std::string_view::npos || dash == std::string_view::npos)
        return std::nullopt;
    const std::string_view firstText = trimmed(spec.substr(0, dash));
    const std::string_view lastText = trimmed(spec.substr(dash + 1));
    if (firstText.empty()) {
        // The last N bytes.
        std::optional<std::uint64_t> suffix = bytePosition(lastText);
        if (!suffix)
            return std::nullopt;
        if (*suffix == 0 || size == 0) {
            satisfiable = false;
            return std::nullopt;
        }
        return ByteRange { size - std::min(*suffix, size), size - 1 };
    }
    std::optional<std::uint64_t> first = bytePosition(firstText);
    std::optional<std::uint64_t> last
        = lastText.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : bytePosition(lastText);
    if (!first || !last || *last < *first)
        return std::nullopt;
    if (*first >= size) {
        satisfiable = false;
        return std::nullopt;
    }
    return ByteRange { *first, std::min(*last, size - 1) };
}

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

    Read read { &task, *urlText, std::move(relativePath), std::move(normalised),
        task.requestHeader("Range") };
    if (!m_runLoop) {
        std::optional<std::vector<std::uint8_t>> body = m_store.read(read.relativePath);
        return finish(read, std::move(body));
    }
    m_waiting.push_back(std::move(read));
    startReads();
}

void NimbrelSchemeHandler::stopURLSchemeTask(platform::SchemeTask& task)
{
    // The view has given the task up: it is answered no more.
    std::erase_if(m_waiting, [&task](const Read& read) { return read.task == &task; });
    for (Reading& reading : m_reading) {
        if (reading.read.task == &task)
            reading.read.task = nullptr;
    }
}

void NimbrelSchemeHandler::startReads()
{
    while (!m_waiting.empty() && m_reading.size() < kConcurrentReads) {
        m_reading.push_back({ std::move(m_waiting.front()), {} });
        m_waiting.pop_front();
        Reading& reading = m_reading.back();
        auto body = std::make_shared<std::optional<std::vector<std::uint8_t>>>();
        // The thread reads from a copy of the store: a new root meanwhile is the next reads'.
        reading.work = m_runLoop->runInBackground([body, store = m_store, path = reading.read.relativePath](
                                                      std::stop_token) { *body = store.read(path); },
            [this, body, key = &reading] {
                auto done = std::find_if(m_reading.begin(), m_reading.end(),
                    [key](const Reading& reading) { return &reading == key; });
                Read read = std::move(done->read);
                // This work has returned, but its handle is not dropped from inside its own
                // completion: it goes with the next one's, when nothing of it runs any more.
                m_finished = std::move(done->work);
                m_reading.erase(done);
                if (read.task)
                    finish(read, std::move(*body));
                startReads();
            });
    }
}

void NimbrelSchemeHandler::finish(const Read& read, std::optional<std::vector<std::uint8_t>> body)
{
    platform::SchemeTask& task = *read.task;
    const std::string& url = read.url;
    if (body) {
        const std::string_view type = PackStore::contentType(read.relativePath);
        if (!read.range) {
            answer(task, url, 200, type, std::move(*body));
            return;
        }
        // Media is read in ranges: the part asked for, or 416 for a range past the end.
        const std::uint64_t size = body->size();
        bool satisfiable = true;
        std::optional<ByteRange> range = parseByteRange(*read.range, size, satisfiable);
        if (!satisfiable) {
            answer(task, url, 416, "text/plain", {}, "bytes */" + std::to_string(size));
            return;
        }
        if (!range) {
            answer(task, url, 200, type, std::move(*body));
            return;
        }
        std::vector<std::uint8_t> part(body->begin() + static_cast<std::ptrdiff_t>(range->first),
            body->begin() + static_cast<std::ptrdiff_t>(range->last + 1));
        answer(task, url, 206, type, std::move(part),
            "bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/"
                + std::to_string(size));
        return;
    }

    if (m_missing.size() < missingLimit)
        m_missing.push_back(read.normalised);
    answer(task, url, 404, "text/plain", { kNotFound.begin(), kNotFound.end() });
}

void NimbrelSchemeHandler::answer(platform::SchemeTask& task, const std::string& url, int statusCode,
    std::string_view contentType, std::vector<std::uint8_t>&& body, std::optional<std::string> contentRange)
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
    if (contentRange)
        response.headerFields.emplace_back("Content-Range", std::move(*contentRange));
    task.didReceiveResponse(response);
    task.didReceiveData(std::move(body));
    task.didFinish();
}

} // namespace vesko::content
