#include "url/url_components.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using vesko::url::percentDecode;
using vesko::url::QueryItem;
using vesko::url::UrlComponents;

namespace {

using Text = std::optional<std::string>;
constexpr std::nullopt_t none = std::nullopt;

} // namespace

TEST(UrlParse, SplitsTheGenericSyntax)
{
    struct Case {
        std::string_view text;
        Text scheme, user, host, port;
        std::string path;
        Text query, fragment;
    };
    const Case cases[] = {
        { "nimbrel://app/ovix/index.html?app=1&view=shot", "nimbrel", none, "app", none, "/ovix/index.html",
            "app=1&view=shot", none },
        { "nimbrel://app", "nimbrel", none, "app", none, "", none, none },
        { "nimbrel://app?x", "nimbrel", none, "app", none, "", "x", none },
        { "nimbrel://app#top", "nimbrel", none, "app", none, "", none, "top" },
        // "?" and "/" belong to the query and the fragment once they have started.
        { "nimbrel://app/a?b/c?d#e/f?g#h", "nimbrel", none, "app", none, "/a", "b/c?d", "e/f?g#h" },
        { "nimbrel://app/a#b?c", "nimbrel", none, "app", none, "/a", none, "b?c" },
        { "nimbrel://app/?", "nimbrel", none, "app", none, "/", "", none },
        // User information and port are split off the host; the last "@" ends the user part.
        { "nimbrel://me:pw@app:8080/x", "nimbrel", "me:pw", "app", "8080", "/x", none, none },
        { "nimbrel://a@b@app/x", "nimbrel", "a@b", "app", none, "/x", none, none },
        { "nimbrel://@app:/x", "nimbrel", "", "app", "", "/x", none, none },
        // An IP literal's own colons are not a port.
        { "nimbrel://[::1]:80/x", "nimbrel", none, "[::1]", "80", "/x", none, none },
        { "nimbrel://[::1]/x", "nimbrel", none, "[::1]", none, "/x", none, none },
        // An empty authority is a present, empty host; no authority is no host at all.
        { "nimbrel:///ovix", "nimbrel", none, "", none, "/ovix", none, none },
        { "nimbrel:/ovix", "nimbrel", none, none, none, "/ovix", none, none },
        { "nimbrel:ovix", "nimbrel", none, none, none, "ovix", none, none },
        { "//app/ovix", none, none, "app", none, "/ovix", none, none },
        { "ovix/a:b", none, none, none, none, "ovix/a:b", none, none },
        { "", none, none, none, none, "", none, none },
        // Taken as written: no dot segments removed, letter case and escapes kept.
        { "Nimbrel://APP/a/./b/../%7E", "Nimbrel", none, "APP", none, "/a/./b/../%7E", none, none },
    };
    for (const Case& c : cases) {
        std::optional<UrlComponents> url = UrlComponents::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->percentEncodedUser(), c.user) << c.text;
        EXPECT_EQ(url->percentEncodedHost(), c.host) << c.text;
        EXPECT_EQ(url->port(), c.port) << c.text;
        EXPECT_EQ(url->percentEncodedPath(), c.path) << c.text;
        EXPECT_EQ(url->percentEncodedQuery(), c.query) << c.text;
        EXPECT_EQ(url->percentEncodedFragment(), c.fragment) << c.text;
        // Nothing is re-encoded or dropped, so the components give back the very text.
        EXPECT_EQ(url->string(), std::string(c.text));
    }
}

TEST(UrlParse, TextThatCannotBeAUrlIsRefused)
{
    for (std::string_view text : {
             "1nimbrel://app/", // a scheme starts with a letter
             "nim brel://app/", // a blank is not allowed in a scheme
             "://app/", // empty scheme
             "a_b:c", // a ":" in the first segment must end a valid scheme
             "nimbrel://app:8o/x", // a port is digits
             "nimbrel://app:80:81/x",
             "nimbrel://[::1/x", // an IP literal without its "]"
             "nimbrel://[::1]x/", // something other than a port after it
         }) {
        EXPECT_FALSE(UrlComponents::parse(text)) << text;
    }
}

TEST(PercentDecode, EscapesMalformedEscapesAndUtf8)
{
    struct Case {
        std::string_view text;
        Text decoded;
    };
    const Case cases[] = {
        { "a%20b", "a b" }, { "%4a%4A%7e", "JJ~" }, { "%2F%2e%2E", "/.." }, { "%25", "%" },
        { "%2525", "%25" }, // decoded once only
        // A "%" without two hexadecimal digits after it stands for itself.
        { "100%", "100%" }, { "%", "%" }, { "%4", "%4" }, { "%zz", "%zz" }, { "%%41", "%A" },
        { "%4%41", "%4A" },
        // Raw bytes stand for themselves.
        { "a b", "a b" }, { "d\xC3\xBCne", "d\xC3\xBCne" }, { "d%C3%BCne", "d\xC3\xBCne" },
        { "%F0%9F%8C%8A", "\xF0\x9F\x8C\x8A" }, { "%EF%BF%BF", "\xEF\xBF\xBF" },
        { "%00", std::string(1, '\0') },
        // Bytes that are not UTF-8 give no text.
        { "%FF", none }, { "%C3", none }, // truncated sequence
        { "%C3%28", none }, // bad continuation
        { "%C0%AF", none }, // overlong "/"
        { "%E0%80%AF", none }, // overlong "/"
        { "%ED%A0%80", none }, // surrogate
        { "%F4%90%80%80", none }, // above U+10FFFF
        { "%F8%88%80%80%80", none }, { "\xFF", none }, { "ok%BF", none }, // lone continuation byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(percentDecode(c.text), c.decoded) << c.text;
}

TEST(UrlAccessors, HostIsDecodedWithCaseKept)
{
    struct Case {
        std::string_view text;
        Text host;
    };
    const Case cases[] = {
        { "nimbrel://app/x", "app" },
        { "nimbrel://APP/x", "APP" },
        { "nimbrel://%61pp/x", "app" },
        { "nimbrel://user@app:99/x", "app" },
        { "nimbrel://app%40evil/x", "app@evil" },
        { "nimbrel:///x", "" },
        { "nimbrel:/x", none },
        { "nimbrel://%FFapp/x", none },
    };
    for (const Case& c : cases) {
        std::optional<UrlComponents> url = UrlComponents::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
    }
}

TEST(UrlAccessors, PathIsDecodedWithOneTrailingSlashDropped)
{
    struct Case {
        std::string_view text;
        Text path;
    };
    const Case cases[] = {
        { "nimbrel://app", "" },
        { "nimbrel://app?a=/b/", "" },
        { "nimbrel://app/", "/" },
        { "nimbrel://app//", "/" },
        { "nimbrel://app/ovix/", "/ovix" },
        { "nimbrel://app/ovix//", "/ovix/" },
        { "nimbrel://app/ovix/index.html?x=1#y", "/ovix/index.html" },
        { "nimbrel://app/ovix/a%20b.png", "/ovix/a b.png" },
        // Decoding comes first: an encoded trailing slash is dropped as well.
        { "nimbrel://app/ovix%2F", "/ovix" },
        { "nimbrel://app/ovix/..%2F..%2Fx", "/ovix/../../x" },
        { "nimbrel://app/ovix/img/../index.html", "/ovix/img/../index.html" },
        { "nimbrel://app/ovix/100%.png", "/ovix/100%.png" },
        { "nimbrel://app/ovix/%FF.png", none },
    };
    for (const Case& c : cases) {
        std::optional<UrlComponents> url = UrlComponents::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
    }
}

TEST(UrlBuild, QueryNamesAndValuesAreEncoded)
{
    struct Case {
        std::string_view value;
        std::string_view encoded;
    };
    const Case cases[] = {
        { "shot", "shot" },
        { "wide shot", "wide%20shot" },
        { "a&b=c", "a%26b%3Dc" },
        { "-._~!$'()*+,;:@/?", "-._~!$'()*+,;:@/?" },
        { "#%[]\"<>\\^`{|}", "%23%25%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D" },
        { "d\xC3\xBCne", "d%C3%BCne" },
        { "\xFF\x01", "%FF%01" },
        { "", "" },
    };
    for (const Case& c : cases) {
        UrlComponents url;
        url.setScheme("nimbrel");
        url.setHost("app");
        url.setPath("/");
        url.setQueryItems({ { std::string(c.value), std::string(c.value) } });
        EXPECT_EQ(url.string(), "nimbrel://app/?" + std::string(c.encoded) + "=" + std::string(c.encoded))
            << c.value;
    }
}

TEST(UrlBuild, QueryItemsSurviveTheRoundTrip)
{
    const std::vector<QueryItem> items = {
        { "app", "1" },
        { "view", "a&b=c d+e%zz" },
        { "flag", none },
        { "empty", "" },
        { "na&me=", "x=y" },
        { "", "d\xC3\xBCne" },
    };
    UrlComponents built;
    built.setScheme("nimbrel");
    built.setHost("app");
    built.setPath("/ovix/index.html");
    built.setQueryItems(items);
    std::optional<std::string> text = built.string();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
        "nimbrel://app/ovix/"
        "index.html?app=1&view=a%26b%3Dc%20d+e%25zz&flag&empty=&na%26me%3D=x%3Dy&=d%C3%BCne");
    std::optional<UrlComponents> parsed = UrlComponents::parse(*text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->queryItems(), items);

    EXPECT_EQ(UrlComponents::parse("nimbrel://app/")->queryItems(), none);
    EXPECT_EQ(UrlComponents::parse("nimbrel://app/?")->queryItems(), std::vector<QueryItem> {});
    EXPECT_EQ(UrlComponents::parse("nimbrel://app/?a=%FF")->queryItems(), none);
}

TEST(UrlBuild, HostAndPathAreEncodedAndImpossibleShapesRefused)
{
    UrlComponents url;
    url.setScheme("nimbrel");
    url.setHost("a p@p:1/");
    url.setPath("/a b/%/ü?#");
    EXPECT_EQ(url.string(), "nimbrel://a%20p%40p%3A1%2F/a%20b/%25/%C3%BC%3F%23");
    EXPECT_EQ(UrlComponents::parse(*url.string())->host(), "a p@p:1/");
    EXPECT_EQ(UrlComponents::parse(*url.string())->path(), "/a b/%/ü?#");

    // Beside an authority, a path must begin with "/".
    url.setPath("ovix");
    EXPECT_FALSE(url.string());

    // Without one, "//" would read as an authority and a ":" in the first segment as a scheme.
    UrlComponents bare;
    bare.setPath("//ovix");
    EXPECT_FALSE(bare.string());
    bare.setPath("a:b/c");
    EXPECT_FALSE(bare.string());
    bare.setPath("a/b:c");
    EXPECT_EQ(bare.string(), "a/b:c");

    bare.setScheme("1x");
    EXPECT_FALSE(bare.string());
}
