/*
 * Checks the address that wallpaperEntryURL builds, first as text and then in use. The text tests
 * cover the default view and the percent-encoding, comparing the raw query as well as the decoded
 * items. The last test packs a page into a temporary folder and requests it from
 * NimbrelSchemeHandler through EntryTask, expecting the same page whatever the view.
 */
#include "app/entry_url.h"

#include "codec/lzfse.h"
#include "content/nimbrel_scheme_handler.h"
#include "content/pack_store.h"
#include "url/url_components.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using vesko::app::wallpaperEntryURL;
using vesko::url::QueryItem;
using vesko::url::UrlComponents;

TEST(EntryUrl, DefaultViewIsShot)
{
    EXPECT_EQ(wallpaperEntryURL(), "nimbrel://app/ovix/index.html?app=1&view=shot");
    EXPECT_EQ(wallpaperEntryURL("shot"), wallpaperEntryURL());
}

TEST(EntryUrl, ViewIsEncodedAsAQueryValueAndReadsBack)
{
    struct Case {
        std::string_view view;
        std::string_view query;
    };
    // A letter outside ASCII is escaped byte by byte in UTF-8, as in %C3%BC, and an empty view
    // still keeps its name and equals sign.
    const Case cases[] = {
        { "top", "app=1&view=top" },
        { "wide shot", "app=1&view=wide%20shot" },
        // A view cannot add items of its own or reach the fragment.
        { "x&app=0", "app=1&view=x%26app%3D0" },
        { "a#b", "app=1&view=a%23b" },
        { "50%", "app=1&view=50%25" },
        { "d\xC3\xBCne", "app=1&view=d%C3%BCne" },
        { "", "app=1&view=" },
    };
    for (const Case& c : cases) {
        const std::string url = wallpaperEntryURL(c.view);
        std::optional<UrlComponents> parsed = UrlComponents::parse(url);
        ASSERT_TRUE(parsed) << url;
        EXPECT_EQ(parsed->scheme(), "nimbrel");
        EXPECT_EQ(parsed->host(), "app");
        EXPECT_EQ(parsed->path(), "/ovix/index.html");
        EXPECT_EQ(parsed->percentEncodedQuery(), std::string(c.query));
        // Left unescaped, the # in "a#b" would end the query at "a" and make "b" a fragment.
        EXPECT_FALSE(parsed->percentEncodedFragment()) << url;
        // The view "x&app=0" must come back as one value, giving two items and not three.
        const std::vector<QueryItem> items = { { "app", "1" }, { "view", std::string(c.view) } };
        EXPECT_EQ(parsed->queryItems(), items) << url;
    }
}

namespace {

// Stands in for the web view's side of a request and records what the handler reports. Each data
// call replaces the body, so a page sent in pieces would leave only its last piece here.
class EntryTask : public vesko::platform::SchemeTask {
public:
    explicit EntryTask(std::string url)
        : m_url(std::move(url))
    {
    }
    std::optional<std::string> requestUrl() const override { return m_url; }
    void didReceiveResponse(const vesko::platform::HttpResponse& response) override
    {
        status = response.statusCode;
    }
    void didReceiveData(std::vector<std::uint8_t>&& data) override { body = std::move(data); }
    void didFinish() override { finished = true; }
    void didFailWithError(vesko::platform::UrlError) override { failed = true; }

    int status = 0;
    std::vector<std::uint8_t> body;
    bool finished = false;
    bool failed = false;

private:
    std::string m_url;
};

} // namespace

TEST(EntryUrl, HandlerServesTheEntryPageForEveryView)
{
    // mkdtemp writes the final name over the X's, so it needs a modifiable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vesko-entry-XXXXXX").string();
    const std::filesystem::path root = ::mkdtemp(pattern.data());
    const std::string page = "<!doctype html><title>ovix</title>";
    std::vector<std::uint8_t> stream
        = vesko::codec::lzfseEncode(std::vector<std::uint8_t>(page.begin(), page.end()));
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // handler reads it.
    std::ofstream(vesko::content::PackStore(root).packed("ovix/index.html"), std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));

    vesko::content::NimbrelSchemeHandler handler(root);
    EXPECT_TRUE(handler.isAvailable());
    // The last two views hold path, query and fragment characters, which must not change the file
    // looked up.
    for (std::string_view view : { "shot", "wide shot", "../../x", "a/b?c#d" }) {
        EntryTask task(wallpaperEntryURL(view));
        handler.startURLSchemeTask(task);
        // Read straight after the call, so the handler has to finish the task before
        // startURLSchemeTask returns.
        EXPECT_TRUE(task.finished && !task.failed) << view;
        EXPECT_EQ(task.status, 200) << view;
        EXPECT_EQ(std::string(task.body.begin(), task.body.end()), page) << view;
    }
    EXPECT_TRUE(handler.missing().empty());
    std::filesystem::remove_all(root);
}
