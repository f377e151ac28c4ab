/*
 * Runs literal feed texts through parseAppcast and newestItem and checks which item wins and which
 * texts give nothing. The helper turns both a parse error and a feed without a usable version into
 * an empty optional, so the tests cover the two outcomes together.
 */
#include "updates/appcast.h"

#include <gtest/gtest.h>

namespace vesko::updates {
namespace {

    // The newest item of a feed; none when the text is no appcast or names no version.
    std::optional<AppcastItem> newestIn(std::string_view feed)
    {
        std::variant<Appcast, std::string> parsed = parseAppcast(feed);
        const Appcast* appcast = std::get_if<Appcast>(&parsed);
        return appcast ? newestItem(*appcast) : std::nullopt;
    }

    TEST(UpdateFeed, TheNewestItemOfAnAppcastIsFound)
    {
        // The newest item stands in the middle, so picking the first or the last would fail. 1.10
        // beats 1.5 only when the parts compare as numbers, and the 150 beside 1.5 must not count
        // once a short version is given.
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
        std::optional<AppcastItem> newest = newestIn(feed);
        ASSERT_TRUE(newest);
        EXPECT_EQ(newest->version, "1.10");
        // The winning item has no enclosure, so only its link is filled.
        EXPECT_EQ(newest->url, "");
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
            EXPECT_FALSE(newestIn(feed)) << feed;
    }

} // namespace
} // namespace vesko::updates
