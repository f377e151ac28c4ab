// Reading the update feed, and comparing versions.
#include "updates/appcast.h"
#include "updates/updater.h"
#include "updates/version.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

using vesko::updates::Appcast;
using vesko::updates::AppcastItem;
using vesko::updates::parseAppcast;

// The sparkle prefix is declared here on the root, so the items can use it; without the
// declaration it would be unbound.
std::string feed(const std::string& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>Vesko</"
           "title>"
        + items + "</channel></rss>";
}

TEST(Appcast, TheNewestItemWinsWithItsEnclosure)
{
    const std::string text = feed(R"(
      <item><title>Vesko 1.9</title>
        <enclosure url="https://example.invalid/Vesko-1.9.tar.gz" length="1000" sparkle:version="19"
                   sparkle:shortVersionString="1.9" sparkle:edSignature="c2ln"/></item>
      <item><title>Vesko 1.10</title><link>https://example.invalid/notes</link>
        <enclosure url="https://example.invalid/Vesko-1.10.tar.gz" length="123456" type="application/octet-stream"
                   sparkle:version="110" sparkle:shortVersionString="1.10"
                   sparkle:edSignature="  QUJD  "/></item>
      <item><title>Vesko 1.2</title>
        <enclosure url="https://example.invalid/Vesko-1.2.tar.gz" length="5" sparkle:version="1.2"/></item>)");
    auto parsed = parseAppcast(text);
    // The streamed text is evaluated only when the assertion fails, which is when the variant
    // holds the string; on success that std::get would throw.
    ASSERT_TRUE(std::holds_alternative<Appcast>(parsed)) << std::get<std::string>(parsed);
    const Appcast& appcast = std::get<Appcast>(parsed);
    ASSERT_EQ(appcast.items.size(), 3u);
    EXPECT_EQ(appcast.items[2].version, "1.2"); // the build version when no short one is given
    std::optional<AppcastItem> newest = vesko::updates::newestItem(appcast);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->title, "Vesko 1.10");
    EXPECT_EQ(newest->version, "1.10");
    EXPECT_EQ(newest->buildVersion, "110");
    EXPECT_EQ(newest->url, "https://example.invalid/Vesko-1.10.tar.gz");
    EXPECT_EQ(newest->length, 123456u);
    EXPECT_EQ(newest->edSignature, "QUJD");
    EXPECT_EQ(newest->link, "https://example.invalid/notes");
}

// An item is kept only if it yields a usable version, so the item count tells whether the version
// was accepted. A control character in the signature drops the whole item too, even though its
// version is fine.
TEST(Appcast, VersionsAndSignaturesCountOnlyInTheAppcastNamespaceAndWithoutControlCharacters)
{
    const std::string other = "xmlns:other='https://example.invalid/other'";
    struct Case {
        const char* what;
        std::string item;
        bool kept;
    };
    // The line breaks are written as character references because XML turns a raw one in an
    // attribute into a space, while a reference stays a real control character.
    const Case cases[] = {
        { "the appcast's own attributes", R"(<enclosure url="u" sparkle:shortVersionString="2.0"/>)", true },
        { "the appcast's own element", R"(<sparkle:version>2.0</sparkle:version>)", true },
        { "a look-alike attribute of another namespace",
            "<enclosure " + other + R"( url="u" other:shortVersionString="2.0"/>)", false },
        { "a look-alike element of another namespace", "<other:version " + other + ">2.0</other:version>",
            false },
        { "an element of no namespace", "<version>2.0</version>", false },
        { "a line break inside a version",
            "<enclosure url=\"u\" sparkle:shortVersionString=\"2.0&#10;2026-12-31T00:00:00Z installed\"/>",
            false },
        { "a line break inside the signature",
            "<enclosure url=\"u\" sparkle:shortVersionString=\"2.0\" sparkle:edSignature=\"QU&#13;JD\"/>",
            false },
    };
    for (const Case& c : cases) {
        auto parsed = parseAppcast(feed("<item>" + c.item + "</item>"));
        ASSERT_TRUE(std::holds_alternative<Appcast>(parsed)) << c.what;
        EXPECT_EQ(std::get<Appcast>(parsed).items.size(), c.kept ? 1u : 0u) << c.what;
    }
}

TEST(Appcast, EnclosureFieldsThatAreMissingOrMalformedStayEmpty)
{
    struct Case {
        const char* enclosure;
        std::optional<std::uint64_t> length;
        const char* url;
    };
    // Each case has a valid version, so the item survives its bad field. A length counts only as a
    // whole: "12x" is not read as 12, and the row of nines exceeds 64 bits, so both give no length
    // instead of a partial or clamped one.
    const Case cases[] = {
        { R"(<enclosure sparkle:shortVersionString="2.0"/>)", std::nullopt, "" },
        { R"(<enclosure url="u" length="-5" sparkle:shortVersionString="2.0"/>)", std::nullopt, "u" },
        { R"(<enclosure url="u" length="12x" sparkle:shortVersionString="2.0"/>)", std::nullopt, "u" },
        { R"(<enclosure url="u" length="99999999999999999999999" sparkle:shortVersionString="2.0"/>)",
            std::nullopt, "u" },
        { R"(<enclosure url="u" length="7" sparkle:shortVersionString="2.0"/>)", 7u, "u" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enclosure);
        auto parsed = parseAppcast(feed(std::string("<item>") + c.enclosure + "</item>"));
        ASSERT_TRUE(std::holds_alternative<Appcast>(parsed));
        ASSERT_EQ(std::get<Appcast>(parsed).items.size(), 1u);
        const AppcastItem& item = std::get<Appcast>(parsed).items[0];
        EXPECT_EQ(item.length, c.length);
        EXPECT_EQ(item.url, c.url);
        EXPECT_TRUE(item.edSignature.empty());
    }
}

TEST(Appcast, TextsThatAreNoAppcastSayWhy)
{
    struct Case {
        std::string text;
        const char* why;
    };
    // Each reason is matched as a prefix, so the tail of a message may vary. The last text is one
    // byte over the limit and all spaces: its length must be the reason given, not its content.
    const Case cases[] = {
        { "", "it is empty" },
        { "not xml at all <<<", "it is not XML" },
        { "<rss><channel><item><enclosure url='u'", "it is not XML" }, // cut short
        { "<feed xmlns='http://www.w3.org/2005/Atom'/>", "it is not an RSS feed" },
        { "<rss version='2.0'/>", "it has no channel" },
        // Entity expansion is refused before it can start.
        { "<?xml version='1.0'?><!DOCTYPE rss [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;'>]>"
          "<rss><channel><item><title>&b;</title></item></channel></rss>",
            "it carries a document type declaration" },
        { "<!DOCTYPE rss SYSTEM 'file:///etc/passwd'><rss><channel/></rss>", "it carries a document type" },
        { std::string(vesko::updates::kMaxFeedBytes + 1, ' '), "it is longer than a feed can be" },
    };
    for (const Case& c : cases) {
        // Cut to 60 characters, or the oversized case would put its whole text into a failure
        // message.
        SCOPED_TRACE(c.text.substr(0, 60));
        auto parsed = parseAppcast(c.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_TRUE(std::get<std::string>(parsed).starts_with(c.why)) << std::get<std::string>(parsed);
    }
    // A channel without versioned items is an appcast with nothing in it.
    auto empty = parseAppcast(feed("<item><title>notes only</title></item>"));
    ASSERT_TRUE(std::holds_alternative<Appcast>(empty));
    EXPECT_FALSE(vesko::updates::newestItem(std::get<Appcast>(empty)));
}

TEST(Versions, CompareByTheirNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Missing parts count as zero, so 1.4.0 equals 1.4. A number too long for 64 bits must still
    // compare as larger and not wrap round. The number decides before the letter: 4b is below 4
    // but above 3. A hyphen does not mark a pre-release, so 4-1 is above 4.
    const Case cases[] = {
        { "1.4", "1.4", 0 },
        { "1.10", "1.9", 1 },
        { "1.4", "1.4.1", -1 },
        { "1.4.0", "1.4", 0 },
        { "2", "10", -1 },
        { "01.2", "1.2", 0 },
        { "1.4b", "1.4a", 1 },
        { "", "0.1", -1 },
        { "99999999999999999999.1", "2.1", 1 },
        // A letter after a number marks a pre-release of that number's release.
        { "1.0b1", "1.0", -1 },
        { "4b", "4", -1 },
        { "4rc1", "4", -1 },
        { "4beta2", "4rc1", -1 },
        { "4b", "3", 1 },
        { "1.4b", "1.4.1", -1 },
        { "1.4", "1.3b", 1 },
        { "4-1", "4", 1 },
        { "4-1", "4b", 1 },
        { "1.beta", "1.0", -1 },
        // Mixed parts keep one order: 1a < 9 < 10.
        { "1a", "9", -1 },
        { "9", "10", -1 },
        { "1a", "10", -1 },
    };
    // Swapping the arguments must negate the result, so the table needs no mirrored rows. The
    // comparison is exact: a result of 2 would fail where 1 is expected.
    for (const Case& c : cases) {
        EXPECT_EQ(vesko::updates::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(vesko::updates::compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

// The name is a dot, the bundle's name and ".update", in the bundle's own parent folder. A
// trailing slash must make no difference, although the part after it is empty.
TEST(Updates, ThePreviousVersionIsKeptInAHiddenFolderBesideTheBundle)
{
    EXPECT_EQ(vesko::updates::stagingFolderFor("/home/u/Apps/Vesko.app"), "/home/u/Apps/.Vesko.app.update");
    EXPECT_EQ(vesko::updates::stagingFolderFor("/home/u/Apps/Vesko.app/"), "/home/u/Apps/.Vesko.app.update");
}

} // namespace
