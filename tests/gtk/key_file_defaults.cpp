#include "platform/gtk/defaults.h"
#include "temp_folder.h"

#include <fcntl.h>
#include <unistd.h>

namespace vesko::platform::gtk {
namespace {

    using testing::TempFolder;

    TEST(KeyFileDefaults, ValuesSurviveARestartWithTheirKinds)
    {
        TempFolder folder;
        std::filesystem::path file = folder.path() / "app.vesko.test" / "defaults.ini";
        {
            KeyFileDefaults defaults(file);
            EXPECT_FALSE(defaults.object("wallpaperView"));
            defaults.setString("wallpaperView", "true");
            defaults.setBool("wallpaperPaused", true);
            defaults.setString("odd", "two\nlines = and [brackets] ; # \\ too");
            EXPECT_TRUE(defaults.lastSaveSucceeded());
        }
        KeyFileDefaults reread(file);
        // A text that reads like a boolean stays text, and the boolean stays a boolean.
        EXPECT_EQ(reread.object("wallpaperView"), std::optional<Value>(std::string("true")));
        EXPECT_EQ(reread.object("wallpaperPaused"), std::optional<Value>(true));
        EXPECT_EQ(reread.object("odd"),
            std::optional<Value>(std::string("two\nlines = and [brackets] ; # \\ too")));
        EXPECT_FALSE(reread.object("skipOnNote"));
    }

    TEST(KeyFileDefaults, BadFilesAndBadValuesReadAsAbsent)
    {
        TempFolder folder;
        EXPECT_FALSE(KeyFileDefaults(folder.path() / "missing.ini").object("wallpaperPaused"));
        EXPECT_FALSE(KeyFileDefaults(folder.write("garbage.ini", "\x01\x02 not = a key file [")).object("a"));

        KeyFileDefaults mixed(folder.write("mixed.ini",
            "[Boolean]\nwallpaperPaused=maybe\nskipOnNote=true\n[Integer]\ncount=12x\nsize=-7\n"
            "[Real]\nscale=1.5\n[Unknown]\nwallpaperView=lost\n"));
        EXPECT_FALSE(mixed.object("wallpaperPaused"));
        EXPECT_EQ(mixed.object("skipOnNote"), std::optional<Value>(true));
        EXPECT_FALSE(mixed.object("count"));
        EXPECT_EQ(mixed.object("size"), std::optional<Value>(std::int64_t { -7 }));
        EXPECT_EQ(mixed.object("scale"), std::optional<Value>(1.5));
        EXPECT_FALSE(mixed.object("wallpaperView"));
    }

    TEST(KeyFileDefaults, ASaveReplacesTheFileWholeAndLeavesNothingBeside)
    {
        TempFolder folder;
        std::filesystem::path file = folder.path() / "defaults.ini";
        KeyFileDefaults defaults(file);
        defaults.setBool("wallpaperPaused", false);
        std::string before = testing::readText(file);

        // A reader that opened the old file keeps reading all of the old file: the new one was
        // renamed over it, not written into it.
        int reader = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(reader, 0);
        defaults.setString("wallpaperView", std::string(64 * 1024, 'v'));
        std::string seen(before.size() + 16, '\0');
        ssize_t length = ::read(reader, seen.data(), seen.size());
        ::close(reader);
        ASSERT_GE(length, 0);
        seen.resize(static_cast<std::size_t>(length));
        EXPECT_EQ(seen, before);

        EXPECT_EQ(
            KeyFileDefaults(file).object("wallpaperView"), std::optional<Value>(std::string(64 * 1024, 'v')));
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
            ++entries;
        EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
    }

    TEST(KeyFileDefaults, AnUnwritableFolderKeepsTheValueInMemory)
    {
        TempFolder folder;
        folder.write("blocker", "a file where the folder should be");
        KeyFileDefaults defaults(folder.path() / "blocker" / "defaults.ini");
        defaults.setBool("wallpaperPaused", true);
        EXPECT_FALSE(defaults.lastSaveSucceeded());
        EXPECT_EQ(defaults.object("wallpaperPaused"), std::optional<Value>(true));
    }

} // namespace
} // namespace vesko::platform::gtk
