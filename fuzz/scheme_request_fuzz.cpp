// Any request URL gets one whole, well-formed answer, and nothing outside the content root is
// ever served. The input is tried as a whole URL, and as the path after "nimbrel://app/", so
// that every input reaches the path rules; then as a Range header, bare and after "bytes=".
//
// What a request should get is worked out here independently of the handler, with
// std::filesystem's lexical normalisation standing in for its standardisation, and compared
// with what it got.

#include "codec/lzfse.h"
#include "content/nimbrel_scheme_handler.h"
#include "content/pack_store.h"
#include "url/url_components.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vesko::content::NimbrelSchemeHandler;
using vesko::content::PackStore;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes bytesOf(std::string_view text)
{
    return { text.begin(), text.end() };
}

void writeBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A small content root, made once for the whole run and removed when the process exits.
struct ContentRoot {
    fs::path root;
    std::map<std::string, Bytes> packs; // the packs that decode, by relative path

    ContentRoot()
    {
        std::string pattern = (fs::temp_directory_path() / "vesko-scheme-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = fs::path(pattern) / "nimbrels";
        fs::create_directory(root);
        packs = {
            { "index.html", bytesOf("<!doctype html><title>root</title>") },
            { "ovix/index.html", bytesOf("<!doctype html><title>ovix</title>") },
            { "ovix/main.js", bytesOf("window.nimbrelRate = rate => rate;") },
            { "ovix/a b.png", bytesOf("\x89PNG") },
            { "ovix/empty.js", {} },
        };
        PackStore store(root);
        for (const auto& [path, content] : packs)
            writeBytes(store.packed(path), vesko::codec::lzfseEncode(content));
        // Every answer below is judged against these contents, so the codec must hold first.
        for (const auto& [path, content] : packs) {
            if (vesko::content::readPackFile(store.packed(path)) != content) {
                std::fprintf(stderr, "scheme_request_fuzz: the pack of %s does not decode to its content\n",
                    path.c_str());
                std::abort();
            }
        }
        writeBytes(store.packed("ovix/broken.js"), bytesOf("bvx2 and no more"));
        fs::create_directory(store.packed("ovix/folder.css"));
    }

    ContentRoot(const ContentRoot&) = delete;
    ContentRoot& operator=(const ContentRoot&) = delete;
    ~ContentRoot() { fs::remove_all(root.parent_path()); }

    static const ContentRoot& contentRoot()
    {
        static const ContentRoot instance;
        return instance;
    }
};

class RecordingTask : public vesko::platform::SchemeTask {
public:
    explicit RecordingTask(std::string url)
        : m_url(std::move(url))
    {
    }
    std::optional<std::string> requestUrl() const override { return m_url; }
    std::optional<std::string> requestHeader(std::string_view name) const override
    {
        return name == "Range" ? range : std::nullopt;
    }
    void didReceiveResponse(const vesko::platform::HttpResponse& response) override
    {
        calls.push_back('r');
        this->response = response;
    }
    void didReceiveData(Bytes&& body) override
    {
        calls.push_back('d');
        this->body = std::move(body);
    }
    void didFinish() override { calls.push_back('f'); }
    void didFailWithError(vesko::platform::UrlError error) override
    {
        calls.push_back('e');
        this->error = error;
    }

    std::optional<std::string> range; // the request's Range header
    std::string calls;
    vesko::platform::HttpResponse response;
    Bytes body;
    std::optional<vesko::platform::UrlError> error;

private:
    std::string m_url;
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void tryRequest(NimbrelSchemeHandler& handler, const std::string& url)
{
    const ContentRoot& content = ContentRoot::contentRoot();
    const std::vector<std::string> missingBefore = handler.missing();
    RecordingTask task(url);
    handler.startURLSchemeTask(task);

    check(handler.missing().size() <= NimbrelSchemeHandler::missingLimit);
    check(task.calls == "rdf" || task.calls == "e");

    std::optional<vesko::url::UrlComponents> parsed = vesko::url::UrlComponents::parse(url);
    if (parsed)
        check(parsed->string() == url);
    std::optional<std::string> path = parsed ? parsed->path() : std::nullopt;
    const bool usable = parsed && parsed->host() == "app" && path;
    if (task.calls == "e") {
        check(!usable && task.error == vesko::platform::UrlError::badURL);
        check(handler.missing() == missingBefore);
        return;
    }
    check(usable);

    check(task.response.url == url && task.response.httpVersion == "HTTP/1.1");
    const auto& headers = task.response.headerFields;
    check(headers.size() == 4);
    check(headers[0].first == "Content-Type");
    check(headers[1] == std::make_pair(std::string("Content-Length"), std::to_string(task.body.size())));
    check(headers[2] == std::make_pair(std::string("Cache-Control"), std::string("no-cache")));
    check(headers[3] == std::make_pair(std::string("Access-Control-Allow-Origin"), std::string("*")));

    std::string normalised = path->substr(std::min(path->find_first_not_of('/'), path->size()));
    if (normalised.empty() || normalised.back() == '/')
        normalised += "index.html";
    const fs::path relative = (content.root / normalised).lexically_normal().lexically_relative(content.root);
    const bool inside = !relative.empty() && relative != "." && *relative.begin() != "..";
    if (!inside) {
        check(task.response.statusCode == 403 && headers[0].second == "text/plain" && task.body.empty());
        check(handler.missing() == missingBefore);
        return;
    }
    std::string relativePath = relative.generic_string();
    if (relativePath.ends_with('/'))
        relativePath.pop_back();

    auto pack = content.packs.find(relativePath);
    if (pack != content.packs.end()) {
        check(task.response.statusCode == 200);
        check(headers[0].second == PackStore::contentType(relativePath));
        check(task.body == pack->second);
        check(handler.missing() == missingBefore);
        return;
    }
    check(task.response.statusCode == 404 && headers[0].second == "text/plain"
        && task.body == bytesOf("Not found"));
    std::vector<std::string> missingAfter = missingBefore;
    if (missingAfter.size() < NimbrelSchemeHandler::missingLimit)
        missingAfter.push_back(normalised);
    check(handler.missing() == missingAfter);
}

// Any Range header gets the whole page, a part of it that its Content-Range names, or 416.
void tryRange(NimbrelSchemeHandler& handler, const std::string& range)
{
    const Bytes& page = ContentRoot::contentRoot().packs.at("ovix/index.html");
    RecordingTask task("nimbrel://app/ovix/index.html");
    task.range = range;
    handler.startURLSchemeTask(task);
    check(task.calls == "rdf");
    const auto& headers = task.response.headerFields;
    check(headers.size() >= 4 && headers[1].second == std::to_string(task.body.size()));
    switch (task.response.statusCode) {
    case 200:
        check(headers.size() == 4 && task.body == page);
        return;
    case 416:
        check(headers.size() == 5 && headers[4].second == "bytes */" + std::to_string(page.size()));
        check(task.body.empty());
        return;
    case 206: {
        check(headers.size() == 5 && headers[4].first == "Content-Range");
        unsigned long long first = 0, last = 0, size = 0;
        check(std::sscanf(headers[4].second.c_str(), "bytes %llu-%llu/%llu", &first, &last, &size) == 3);
        check(size == page.size() && first <= last && last < size);
        check(task.body
            == Bytes(page.begin() + static_cast<std::ptrdiff_t>(first),
                page.begin() + static_cast<std::ptrdiff_t>(last + 1)));
        return;
    }
    default:
        check(false);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    // A fresh handler for every input keeps each run reproducible on its own. Its list of
    // misses starts with anywhere from none to the limit, picked by the input, so that runs see
    // it with room, with room for one and full.
    NimbrelSchemeHandler handler(ContentRoot::contentRoot().root);
    std::size_t earlier = std::hash<std::string> {}(input) % (NimbrelSchemeHandler::missingLimit + 1);
    handler.setMissing(std::vector<std::string>(earlier, "earlier"));

    tryRequest(handler, input);
    tryRequest(handler, "nimbrel://app/" + input);
    tryRange(handler, input);
    tryRange(handler, "bytes=" + input);
    return 0;
}
