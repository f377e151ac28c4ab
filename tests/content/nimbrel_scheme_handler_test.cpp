#include "content/nimbrel_scheme_handler.h"

#include "codec/lzfse.h"
#include "content/pack_store.h"
#include "platform/platform.h"
#include "util/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;
using vesko::content::NimbrelSchemeHandler;
using vesko::content::PackStore;
using vesko::platform::HttpResponse;
using vesko::platform::UrlError;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text)
{
    return { text.begin(), text.end() };
}

// A scratch folder of its own for each test.
class TempFolder : public vesko::TempFolder {
public:
    TempFolder()
        : vesko::TempFolder("vesko-scheme")
    {
    }
};

void writeBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Records every call the handler makes, in order, so that a test can tell a complete answer
// from a partial, doubled or mixed one.
class RecordingTask : public vesko::platform::SchemeTask {
public:
    explicit RecordingTask(std::optional<std::string> url)
        : m_url(std::move(url))
    {
    }

    std::optional<std::string> requestUrl() const override { return m_url; }
    std::optional<std::string> requestHeader(std::string_view name) const override
    {
        for (const auto& [field, value] : headers) {
            if (field.size() == name.size()
                && std::equal(field.begin(), field.end(), name.begin(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                return value;
        }
        return std::nullopt;
    }
    void didReceiveResponse(const HttpResponse& response) override
    {
        calls.push_back("response");
        this->response = response;
    }
    void didReceiveData(Bytes&& body) override
    {
        calls.push_back("data");
        this->body = std::move(body);
    }
    void didFinish() override { calls.push_back("finish"); }
    void didFailWithError(UrlError error) override
    {
        calls.push_back("fail");
        this->error = error;
    }

    bool answered() const { return calls == std::vector<std::string> { "response", "data", "finish" }; }
    bool failed() const { return calls == std::vector<std::string> { "fail" }; }

    std::map<std::string, std::string> headers; // the request's
    std::vector<std::string> calls;
    HttpResponse response;
    Bytes body;
    std::optional<UrlError> error;

private:
    std::optional<std::string> m_url;
};

RecordingTask request(NimbrelSchemeHandler& handler, std::optional<std::string> url)
{
    RecordingTask task(std::move(url));
    handler.startURLSchemeTask(task);
    return task;
}

// Checks that `task` got one whole answer with `status`, the four headers in order and `body`.
void expectAnswer(const RecordingTask& task, const std::string& url, int status, std::string_view contentType,
    const Bytes& body)
{
    ASSERT_TRUE(task.answered()) << url << ": " << ::testing::PrintToString(task.calls);
    EXPECT_EQ(task.response.url, url);
    EXPECT_EQ(task.response.statusCode, status) << url;
    EXPECT_EQ(task.response.httpVersion, "HTTP/1.1");
    const std::vector<std::pair<std::string, std::string>> headers = {
        { "Content-Type", std::string(contentType) },
        { "Content-Length", std::to_string(body.size()) },
        { "Cache-Control", "no-cache" },
        { "Access-Control-Allow-Origin", "*" },
    };
    EXPECT_EQ(task.response.headerFields, headers) << url;
    EXPECT_EQ(task.body, body) << url;
}

// A content root "nimbrels" inside a resources folder, with packs for a few scene files.
class SchemeRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(root());
        for (const auto& [path, content] : m_files)
            writeBytes(store().packed(path), vesko::codec::lzfseEncode(content));
        writeBytes(store().packed("ovix/broken.js"), bytesOf("bvx2 but not a stream"));
        fs::create_directory(store().packed("ovix/folder.css"));
        // Nothing ever writes to it: a read that opened it blocking would wait for ever.
        ::mkfifo(store().packed("ovix/fifo.js").c_str(), 0644);
    }

    fs::path root() const { return m_resources.path() / "nimbrels"; }
    PackStore store() const { return PackStore(root()); }
    const Bytes& content(std::string_view path) const { return m_files.at(std::string(path)); }

    TempFolder m_resources;
    const std::map<std::string, Bytes> m_files = {
        { "index.html", bytesOf("<!doctype html><title>root index</title>") },
        { "ovix/index.html", bytesOf("<!doctype html><title>ovix</title><script src=main.js></script>") },
        { "ovix/INDEX.HTML", bytesOf("<!doctype html><title>shouting</title>") },
        { "ovix/a b.png", bytesOf("\x89PNG\r\n\x1a\n a blank in the name") },
        { "ovix/100%.png", bytesOf("\x89PNG\r\n\x1a\n a percent sign in the name") },
        { "ovix/d\xC3\xBCne.json", bytesOf("{\"dune\": true}") },
        { "ovix/empty.js", {} },
    };
};

} // namespace

TEST_F(SchemeRequest, RequestsAreAnsweredByTheirNormalisedPath)
{
    constexpr int badURL = 0;
    struct Case {
        std::string_view url;
        int status; // or badURL
        std::string_view servedFrom = {}; // the pack whose content a 200 carries
        std::string_view type = {};
        std::optional<std::string_view> recorded = {};
    };
    const Case cases[] = {
        // "/" and no path at all mean the root's index.html, not the scene's entry page.
        { "nimbrel://app/", 200, "index.html", "text/html" },
        { "nimbrel://app", 200, "index.html", "text/html" },
        { "nimbrel://app?view=shot", 200, "index.html", "text/html" },
        { "nimbrel://app/ovix/index.html", 200, "ovix/index.html", "text/html" },
        // The query and fragment never choose the pack, whatever they hold.
        { "nimbrel://app/ovix/index.html?app=1&view=shot#top", 200, "ovix/index.html", "text/html" },
        { "nimbrel://app/ovix/index.html?p=/../../x", 200, "ovix/index.html", "text/html" },
        // Leading, doubled and "." components vanish; ".." inside the root is resolved.
        { "nimbrel://app//ovix/index.html", 200, "ovix/index.html", "text/html" },
        { "nimbrel://app///ovix//./index.html", 200, "ovix/index.html", "text/html" },
        { "nimbrel://app/ovix//", 200, "ovix/index.html", "text/html" },
        { "nimbrel://app/ovix/img/../index.html", 200, "ovix/index.html", "text/html" },
        { "nimbrel://app/ovix/img/..%2Findex.html", 200, "ovix/index.html", "text/html" },
        // Escapes are decoded before hashing, in the host as in the path.
        { "nimbrel://app/%6Fvix/index.html", 200, "ovix/index.html", "text/html" },
        { "nimbrel://%61pp/ovix/index.html", 200, "ovix/index.html", "text/html" },
        { "nimbrel://app/ovix/a%20b.png", 200, "ovix/a b.png", "image/png" },
        { "nimbrel://app/ovix/d%C3%BCne.json", 200, "ovix/d\xC3\xBCne.json", "application/json" },
        // A "%" that starts no escape is a "%".
        { "nimbrel://app/ovix/100%.png", 200, "ovix/100%.png", "image/png" },
        { "nimbrel://app/ovix/100%25.png", 200, "ovix/100%.png", "image/png" },
        // Letter case is kept, so INDEX.HTML is a pack of its own; its type still is HTML.
        { "nimbrel://app/ovix/INDEX.HTML", 200, "ovix/INDEX.HTML", "text/html" },
        { "nimbrel://app/ovix/empty.js", 200, "ovix/empty.js", "text/javascript" },
        // User information and a port do not change the host.
        { "nimbrel://me@app:8080/ovix/index.html", 200, "ovix/index.html", "text/html" },
        // The scheme is not examined: the web view only routes its own scheme here.
        { "other://app/ovix/index.html", 200, "ovix/index.html", "text/html" },

        // Misses record the normalised request path, not the standardised one.
        { "nimbrel://app/ovix/", 404, {}, {}, "ovix" },
        { "nimbrel://app/ovix/Index.html", 404, {}, {}, "ovix/Index.html" },
        { "nimbrel://app/ovix/img/../gone.html", 404, {}, {}, "ovix/img/../gone.html" },
        { "nimbrel://app/a%20b/", 404, {}, {}, "a b" },
        { "nimbrel://app/ovix/sub//", 404, {}, {}, "ovix/sub/index.html" },
        // A pack that does not decode, or a folder under a pack's name, is not found either.
        { "nimbrel://app/ovix/broken.js", 404, {}, {}, "ovix/broken.js" },
        { "nimbrel://app/ovix/folder.css", 404, {}, {}, "ovix/folder.css" },
        { "nimbrel://app/ovix/fifo.js", 404, {}, {}, "ovix/fifo.js" },

        // Outside the content root, or the root folder itself: refused, nothing recorded.
        { "nimbrel://app/ovix/../../x", 403 },
        { "nimbrel://app/ovix/..%2F..%2Fx", 403 },
        { "nimbrel://app/%2E%2E/%2e%2e/etc/passwd", 403 },
        { "nimbrel://app/ovix/..", 403 },
        { "nimbrel://app/ovix/../..", 403 },
        { "nimbrel://app/..", 403 },
        { "nimbrel://app/.", 403 },

        // Hosts other than exactly "app", and URLs that are not usable: no response at all.
        { "nimbrel://APP/ovix/index.html", badURL },
        { "nimbrel://App/ovix/index.html", badURL },
        { "nimbrel://apps/ovix/index.html", badURL },
        { "nimbrel://app./ovix/index.html", badURL },
        { "nimbrel://app%00/ovix/index.html", badURL },
        { "nimbrel:///ovix/index.html", badURL },
        { "nimbrel:/ovix/index.html", badURL },
        { "/ovix/index.html", badURL },
        { "nimbrel://app:http/ovix/index.html", badURL },
        { "nim brel://app/ovix/index.html", badURL },
        // A path whose escapes are not UTF-8 names no file the store can hold.
        { "nimbrel://app/ovix/%FF.png", badURL },
        { "nimbrel://app/%C0%AE%C0%AE/x", badURL },
    };
    for (const Case& c : cases) {
        NimbrelSchemeHandler handler(root());
        const std::string url(c.url);
        RecordingTask task = request(handler, url);
        switch (c.status) {
        case badURL:
            EXPECT_TRUE(task.failed()) << url << ": " << ::testing::PrintToString(task.calls);
            EXPECT_EQ(task.error, UrlError::badURL) << url;
            break;
        case 200:
            expectAnswer(task, url, 200, c.type, content(c.servedFrom));
            break;
        case 403:
            expectAnswer(task, url, 403, "text/plain", {});
            break;
        case 404:
            expectAnswer(task, url, 404, "text/plain", bytesOf("Not found"));
            break;
        default:
            FAIL() << "no such case";
        }
        std::vector<std::string> recorded;
        if (c.recorded)
            recorded.emplace_back(*c.recorded);
        EXPECT_EQ(handler.missing(), recorded) << url;
    }
}

TEST_F(SchemeRequest, ARangeGetsThatPartOfTheFileAndOnePastTheEndGets416)
{
    const Bytes& page = content("ovix/index.html");
    const std::string size = std::to_string(page.size());
    auto part = [&page](std::size_t from, std::size_t to) {
        return Bytes(
            page.begin() + static_cast<std::ptrdiff_t>(from), page.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const struct {
        std::string range;
        int status;
        Bytes body;
        std::string contentRange; // "" for none
    } cases[] = {
        { "bytes=0-4", 206, part(0, 5), "bytes 0-4/" + size },
        { "bytes=5-", 206, part(5, page.size()), "bytes 5-" + std::to_string(page.size() - 1) + "/" + size },
        { " bytes=-3 ", 206, part(page.size() - 3, page.size()),
            "bytes " + std::to_string(page.size() - 3) + "-" + std::to_string(page.size() - 1) + "/" + size },
        // A range longer than the file is cut to it; a suffix longer than it is the whole file.
        { "bytes=0-99999999", 206, page, "bytes 0-" + std::to_string(page.size() - 1) + "/" + size },
        { "bytes=-99999999", 206, page, "bytes 0-" + std::to_string(page.size() - 1) + "/" + size },
        { "bytes=" + size + "-", 416, {}, "bytes */" + size },
        { "bytes=-0", 416, {}, "bytes */" + size },
        // What asks for no one range gets the whole file, as without the header.
        { "bytes=4-2", 200, page, "" },
        { "items=0-4", 200, page, "" },
        { "bytes=0-1,3-4", 200, page, "" },
        { "bytes=a-", 200, page, "" },
        { "bytes=-", 200, page, "" },
        { "bytes=99999999999999999999-", 200, page, "" },
        { "", 200, page, "" },
    };
    const std::string url = "nimbrel://app/ovix/index.html";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        NimbrelSchemeHandler handler(root());
        RecordingTask task(url);
        task.headers["range"] = c.range;
        handler.startURLSchemeTask(task);
        ASSERT_TRUE(task.answered());
        EXPECT_EQ(task.response.statusCode, c.status);
        EXPECT_EQ(task.body, c.body);
        std::vector<std::pair<std::string, std::string>> headers = {
            { "Content-Type", c.status == 416 ? "text/plain" : "text/html" },
            { "Content-Length", std::to_string(c.body.size()) },
            { "Cache-Control", "no-cache" },
            { "Access-Control-Allow-Origin", "*" },
        };
        if (!c.contentRange.empty())
            headers.emplace_back("Content-Range", c.contentRange);
        EXPECT_EQ(task.response.headerFields, headers);
    }

    // An empty file has no byte to give; a miss stays a miss.
    NimbrelSchemeHandler handler(root());
    RecordingTask empty("nimbrel://app/ovix/empty.js");
    empty.headers["Range"] = "bytes=0-";
    handler.startURLSchemeTask(empty);
    EXPECT_EQ(empty.response.statusCode, 416);
    RecordingTask gone("nimbrel://app/ovix/gone.webm");
    gone.headers["Range"] = "bytes=0-";
    handler.startURLSchemeTask(gone);
    expectAnswer(gone, "nimbrel://app/ovix/gone.webm", 404, "text/plain", bytesOf("Not found"));
}

// A run loop whose background work runs only when the test says so, the first started first.
class SteppedRunLoop : public vesko::platform::RunLoop {
public:
    std::shared_ptr<vesko::platform::Timer> scheduleTimer(double, bool, std::function<void()>) override
    {
        return nullptr;
    }
    void dispatchAfter(double, std::function<void()>) override { }
    void dispatchAsync(std::function<void()>) override { }
    std::unique_ptr<vesko::platform::BackgroundWork> runInBackground(
        std::function<void(std::stop_token)> work, std::function<void()> done) override
    {
        auto dropped = std::make_shared<bool>(false);
        m_works.push_back({ std::move(work), std::move(done), dropped });
        struct Handle : vesko::platform::BackgroundWork {
            std::shared_ptr<bool> dropped;
            ~Handle() override { *dropped = true; }
        };
        auto handle = std::make_unique<Handle>();
        handle->dropped = dropped;
        return handle;
    }

    std::size_t started() const { return m_works.size(); }
    // Runs the first work, then its completion on the "main thread".
    void finishFirst()
    {
        Work first = std::move(m_works.front());
        m_works.erase(m_works.begin());
        first.work({});
        if (!*first.dropped)
            first.done();
    }

private:
    struct Work {
        std::function<void(std::stop_token)> work;
        std::function<void()> done;
        std::shared_ptr<bool> dropped;
    };
    std::vector<Work> m_works;
};

TEST_F(SchemeRequest, WithARunLoopPacksAreReadOffTheCallerAFewAtATimeAndAStoppedTaskIsNotAnswered)
{
    SteppedRunLoop loop;
    NimbrelSchemeHandler handler(root());
    handler.setRunLoop(&loop);
    const std::string page = "nimbrel://app/ovix/index.html";
    const std::string gone = "nimbrel://app/ovix/gone.js";
    RecordingTask first(page), second(gone), third(page), stopped(page), refused("nimbrel://APP/x");
    for (RecordingTask* task : { &first, &second, &third, &stopped, &refused })
        handler.startURLSchemeTask(*task);
    // A refusal needs no pack and is answered at once; the reads wait for their threads, two at a time.
    EXPECT_TRUE(refused.failed());
    EXPECT_TRUE(first.calls.empty() && second.calls.empty() && third.calls.empty());
    EXPECT_EQ(loop.started(), NimbrelSchemeHandler::kConcurrentReads);
    handler.stopURLSchemeTask(stopped);
    loop.finishFirst();
    expectAnswer(first, page, 200, "text/html", content("ovix/index.html"));
    EXPECT_TRUE(handler.missing().empty());
    loop.finishFirst();
    expectAnswer(second, gone, 404, "text/plain", bytesOf("Not found"));
    EXPECT_EQ(handler.missing(), (std::vector<std::string> { "ovix/gone.js" }));
    loop.finishFirst();
    expectAnswer(third, page, 200, "text/html", content("ovix/index.html"));
    // The stopped task was taken out of the queue: nothing more was started, or answered.
    EXPECT_EQ(loop.started(), 0U);
    EXPECT_TRUE(stopped.calls.empty());
}

TEST_F(SchemeRequest, ContainmentComparesWholeComponents)
{
    // Climbing out of the root and back into it lands inside: served.
    const std::string rootName = root().filename().string();
    NimbrelSchemeHandler handler(root());
    std::string back = "nimbrel://app/../" + rootName + "/ovix/index.html";
    expectAnswer(request(handler, back), back, 200, "text/html", content("ovix/index.html"));

    // A sibling folder whose name merely begins with the root's is outside.
    fs::create_directory(root().string() + "-evil");
    std::string sibling = "nimbrel://app/../" + rootName + "-evil/ovix/index.html";
    expectAnswer(request(handler, sibling), sibling, 403, "text/plain", {});
    EXPECT_TRUE(handler.missing().empty());
}

TEST_F(SchemeRequest, AbsentRootOrUrlFailsWithBadUrl)
{
    NimbrelSchemeHandler absent[]
        = { NimbrelSchemeHandler(std::nullopt), NimbrelSchemeHandler::fromResources(std::nullopt) };
    for (NimbrelSchemeHandler& handler : absent) {
        EXPECT_FALSE(handler.root());
        EXPECT_FALSE(handler.isAvailable());
        for (const char* url :
            { "nimbrel://app/ovix/index.html", "nimbrel://app/ovix/../../x", "nimbrel://app/gone" }) {
            RecordingTask task = request(handler, url);
            EXPECT_TRUE(task.failed()) << url;
            EXPECT_EQ(task.error, UrlError::badURL);
        }
        EXPECT_TRUE(handler.missing().empty());
    }

    NimbrelSchemeHandler handler(root());
    RecordingTask task = request(handler, std::nullopt);
    EXPECT_TRUE(task.failed());
    EXPECT_EQ(task.error, UrlError::badURL);
}

TEST_F(SchemeRequest, RootComesFromTheResourcesFolderStandardised)
{
    NimbrelSchemeHandler fromResources = NimbrelSchemeHandler::fromResources(m_resources.path() / "." / "");
    EXPECT_EQ(fromResources.root(), root());
    EXPECT_TRUE(fromResources.isAvailable());
    expectAnswer(request(fromResources, "nimbrel://app/ovix/index.html"), "nimbrel://app/ovix/index.html",
        200, "text/html", content("ovix/index.html"));

    // Dot components and a trailing separator do not survive, so containment still holds.
    NimbrelSchemeHandler untidy(m_resources.path() / "x" / ".." / "." / "nimbrels" / "");
    EXPECT_EQ(untidy.root(), root());
    expectAnswer(request(untidy, "nimbrel://app/ovix/index.html"), "nimbrel://app/ovix/index.html", 200,
        "text/html", content("ovix/index.html"));
    expectAnswer(request(untidy, "nimbrel://app/ovix/.."), "nimbrel://app/ovix/..", 403, "text/plain", {});

    // A relative root counts from the working folder.
    NimbrelSchemeHandler relative(fs::path("some") / "where");
    EXPECT_EQ(relative.root(), fs::current_path() / "some" / "where");

    // At the top of the file system every path is inside the root.
    NimbrelSchemeHandler top(fs::path("/"));
    expectAnswer(request(top, "nimbrel://app/gone.html"), "nimbrel://app/gone.html", 404, "text/plain",
        bytesOf("Not found"));
    expectAnswer(request(top, "nimbrel://app/.."), "nimbrel://app/..", 403, "text/plain", {});
}

TEST(SchemeRequestMisses, EmptyStoreRecordsEveryNormalisedPathInOrder)
{
    TempFolder root;
    NimbrelSchemeHandler handler(root.path());
    EXPECT_FALSE(handler.isAvailable());
    const std::pair<const char*, const char*> cases[] = {
        { "nimbrel://app/ovix/img/../index.html", "ovix/img/../index.html" },
        { "nimbrel://app/", "index.html" },
        { "nimbrel://app", "index.html" },
        { "nimbrel://app//ovix/", "ovix" },
        { "nimbrel://app/ovix//", "ovix/index.html" },
        { "nimbrel://app/ovix/img/../index.html", "ovix/img/../index.html" },
    };
    std::vector<std::string> expected;
    for (auto [url, recorded] : cases) {
        expectAnswer(request(handler, url), url, 404, "text/plain", bytesOf("Not found"));
        expected.emplace_back(recorded);
    }
    EXPECT_EQ(handler.missing(), expected);

    // Anything under the entry page's pack name makes the store available, even a bad pack.
    writeBytes(PackStore(root.path()).packed("ovix/index.html"), bytesOf("not a stream"));
    EXPECT_TRUE(handler.isAvailable());
}

TEST(SchemeRequestMisses, OnlyTheFirstFiftyAreKept)
{
    TempFolder root;
    NimbrelSchemeHandler handler(root.path());
    std::vector<std::string> first50;
    for (int i = 0; i < 60; ++i) {
        std::string path = "ovix/gone" + std::to_string(i) + ".js";
        if (i < 50)
            first50.push_back(path);
        std::string url = "nimbrel://app/" + path;
        // Every miss is answered alike, recorded or not.
        expectAnswer(request(handler, url), url, 404, "text/plain", bytesOf("Not found"));
    }
    EXPECT_EQ(handler.missing(), first50);

    // A replaced list is appended to while it has room, and left alone when it has none.
    handler.setMissing({ "kept" });
    request(handler, "nimbrel://app/again");
    EXPECT_EQ(handler.missing(), (std::vector<std::string> { "kept", "again" }));

    std::vector<std::string> full(NimbrelSchemeHandler::missingLimit, "x");
    handler.setMissing(full);
    request(handler, "nimbrel://app/again");
    EXPECT_EQ(handler.missing(), full);
}
