#include "updates/appcast.h"
#include "updates/version.h"

#include <gtest/gtest.h>

namespace vesko::updates {
namespace {

    TEST(UpdateFeed, VersionsCompareByTheirNumbers)
    {
        struct Case {
            const char* a;
            const char* b;
            int order;
        };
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
        };
        for (const Case& c : cases) {
            EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
            EXPECT_EQ(compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
        }
    }

    TEST(UpdateFeed, TheNewestItemOfAnAppcastIsFound)
    {
        const char* feed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Vesko</title>
    <link>https://example.invalid/channel</link>
    <item>
      <title>1.5</title>
      <enclosure url="https://example.invalid/Vesko-1.5.tar.gz" sparkle:version="150" sparkle:shortVersionString="1.5"/>
    </item>
    <item>
      <title>1.10</title>
      <sparkle:shortVersionString> 1.10 </sparkle:shortVersionString>
      <link>https://example.invalid/1.10</link>
    </item>
    <item>
      <title>build only</title>
      <enclosure url="https://example.invalid/Vesko-1.2.tar.gz" sparkle:version="1.2"/>
    </item>
  </channel>
</rss>)";
        std::optional<FeedRelease> newest = newestReleaseInFeed(feed);
        ASSERT_TRUE(newest);
        EXPECT_EQ(newest->version, "1.10");
        EXPECT_EQ(newest->link, "https://example.invalid/1.10");
    }

    TEST(UpdateFeed, FeedsThatNameNoVersionGiveNothing)
    {
        const char* feeds[] = {
            "", "<rss><channel><item><title>x</title></item></channel></rss>",
            "<rss><channel><item><enclosure url='u'", // cut short
            "not xml at all <<<",
            "<rss><channel><sparkle:version>9</sparkle:version></channel></rss>", // outside any item
        };
        for (const char* feed : feeds)
            EXPECT_FALSE(newestReleaseInFeed(feed)) << feed;
    }

} // namespace
} // namespace vesko::platform::gtk
