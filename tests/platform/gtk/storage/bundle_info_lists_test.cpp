// The lists of an Info.plist, as the bundle hands them to the core (the declared camera views).
#include "platform/gtk/storage/bundle.h"
#include "tests/platform/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko::platform::gtk {
namespace {

    using testing::TempFolder;

    // The display name is always there, so the text stays a valid dictionary even with no entries.
    // A test that expects no list then fails or passes because of the list, not because of a
    // broken file.
    std::string plist(const std::string& entries)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleDisplayName</key><string>Demo</string>"
            + entries + "</dict></plist>\n";
    }

    // Writes the text into a fresh bundle and asks it for one list. A nullopt means there is no
    // list under the key, while an empty vector means the list is there and has no elements.
    std::optional<std::vector<InfoRecord>> recordsOf(const std::string& info, const std::string& key)
    {
        TempFolder folder;
        folder.write("Demo.app/Contents/Info.plist", info);
        return GtkBundle(folder.path() / "Demo.app").infoRecords(key);
    }

    TEST(InfoLists, ElementsInOrderDictionariesAsTheirScalarEntries)
    {
        std::optional<std::vector<InfoRecord>> views = recordsOf(plist(R"(
            <key>VeskoSceneViews</key><array>
              <dict><key>name</key><string>shot</string><key>title</key><string>Shot &amp; more</string></dict>
              <string>not a dictionary</string>
              <dict><key>name</key><string>crest</string><key>title</key><integer>5</integer>
                <key>nested</key><dict><key>a</key><string>b</string></dict></dict>
              <dict/>
            </array>)"),
            "VeskoSceneViews");
        // Four elements give four records. The plain string and the empty dictionary each leave an
        // empty record, so the position of "crest" stays at index 2. Its nested dictionary is
        // dropped, while its title stays the integer 5.
        ASSERT_TRUE(views);
        EXPECT_EQ(*views,
            (std::vector<InfoRecord> {
                { { "name", std::string("shot") }, { "title", std::string("Shot & more") } },
                {},
                { { "name", std::string("crest") }, { "title", std::int64_t { 5 } } },
                {},
            }));
        // Its display name still reads, and a list is no scalar value.
        TempFolder folder;
        folder.write("Demo.app/Contents/Info.plist", plist("<key>L</key><array/>"));
        GtkBundle bundle(folder.path() / "Demo.app");
        EXPECT_EQ(bundle.infoValue("CFBundleDisplayName"), std::optional<Value>(std::string("Demo")));
        EXPECT_FALSE(bundle.infoValue("L"));
        EXPECT_EQ(
            bundle.infoRecords("L"), std::optional<std::vector<InfoRecord>>(std::vector<InfoRecord> {}));
    }

    TEST(InfoLists, NoneWithoutAListUnderTheKey)
    {
        EXPECT_FALSE(recordsOf(plist(""), "VeskoSceneViews"));
        // A string or a dictionary under the key is not taken for a list of one.
        EXPECT_FALSE(recordsOf(plist("<key>VeskoSceneViews</key><string>shot</string>"), "VeskoSceneViews"));
        EXPECT_FALSE(recordsOf(plist("<key>VeskoSceneViews</key><dict/>"), "VeskoSceneViews"));
        EXPECT_FALSE(recordsOf("not a property list", "VeskoSceneViews"));
    }

    TEST(InfoLists, ALongListStopsAtItsFirstElements)
    {
        // The names run from v0 to v1029. The last one kept is v1023, so 1024 elements stay and
        // the remaining six are cut off without the list being refused.
        std::string elements;
        for (int i = 0; i < 1030; ++i)
            elements += "<dict><key>name</key><string>v" + std::to_string(i) + "</string></dict>";
        std::optional<std::vector<InfoRecord>> views = recordsOf(
            plist("<key>VeskoSceneViews</key><array>" + elements + "</array>"), "VeskoSceneViews");
        ASSERT_TRUE(views);
        ASSERT_EQ(views->size(), os::kMaxInfoListElements);
        EXPECT_EQ(views->back().at("name"), Value(std::string("v1023")));
    }

} // namespace
} // namespace vesko::platform::gtk
