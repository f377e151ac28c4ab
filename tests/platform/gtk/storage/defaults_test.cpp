/*
 * Exercises a settings store kept in a key file, where the group name (Boolean, Integer, Real,
 * String) records the kind of each value. A setter saves at once, and most tests prove it by
 * opening a second GtkDefaults on the same path. A file that does not load cleanly is moved to a
 * name with ".bad-" in it, and loadNote tells why; a clean load leaves no note. Values that could
 * still be read stay available and go out with the next save.
 */
#include "platform/gtk/storage/defaults.h"
#include "tests/platform/temp_folder.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

namespace vesko::platform::gtk {
namespace {

    using testing::TempFolder;

    TEST(KeyFileDefaults, ValuesSurviveARestartWithTheirKinds)
    {
        TempFolder folder;
        // The folder app.vesko.test does not exist yet, so the first save has to create it.
        std::filesystem::path file = folder.path() / "app.vesko.test" / "defaults.ini";
        {
            // The inner scope destroys this object before the file is read again, so the values
            // below can only come from disk.
            GtkDefaults defaults(file);
            EXPECT_FALSE(defaults.object("wallpaperView"));
            defaults.setString("wallpaperView", "true");
            defaults.setBool("wallpaperPaused", true);
            // Newlines, brackets, semicolons and backslashes have a meaning of their own in key
            // files, so this text only survives if it is escaped on writing and unescaped on
            // reading.
            defaults.setString("odd", "two\nlines = and [brackets] ; # \\ too");
            EXPECT_TRUE(defaults.lastSaveSucceeded());
        }
        GtkDefaults reread(file);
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
        EXPECT_FALSE(GtkDefaults(folder.path() / "missing.ini").object("wallpaperPaused"));
        EXPECT_FALSE(GtkDefaults(folder.write("garbage.ini", "\x01\x02 not = a key file [")).object("a"));

        // "maybe" is no boolean and "12x" no integer, so each reads as absent while its neighbour
        // in the same group still reads. Unknown is not the name of a kind, so the value under it
        // is not found.
        GtkDefaults mixed(folder.write("mixed.ini",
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
        GtkDefaults defaults(file);
        defaults.setBool("wallpaperPaused", false);
        std::string before = testing::readText(file);

        // A reader that opened the old file keeps reading all of the old file: the new one was
        // renamed over it, not written into it.
        int reader = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(reader, 0);
        // A value of 64 KiB makes the new file far longer than the old one, so writing in place
        // would show in what the open reader sees.
        defaults.setString("wallpaperView", std::string(64 * 1024, 'v'));
        // The 16 spare bytes let the read return more than the old content. With a buffer of the
        // exact size, text added at the end would go unnoticed.
        std::string seen(before.size() + 16, '\0');
        ssize_t length = ::read(reader, seen.data(), seen.size());
        ::close(reader);
        ASSERT_GE(length, 0);
        seen.resize(static_cast<std::size_t>(length));
        EXPECT_EQ(seen, before);

        EXPECT_EQ(
            GtkDefaults(file).object("wallpaperView"), std::optional<Value>(std::string(64 * 1024, 'v')));
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
            ++entries;
        EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
    }

    TEST(KeyFileDefaults, AnUnwritableFolderKeepsTheValueInMemory)
    {
        TempFolder folder;
        // A regular file where a folder is needed makes the save fail for every user, even for
        // root, whom folder permissions would not stop.
        folder.write("blocker", "a file where the folder should be");
        GtkDefaults defaults(folder.path() / "blocker" / "defaults.ini");
        defaults.setBool("wallpaperPaused", true);
        EXPECT_FALSE(defaults.lastSaveSucceeded());
        EXPECT_EQ(defaults.object("wallpaperPaused"), std::optional<Value>(true));
    }

    // Directory iteration has no defined order, so the paths are sorted to make indexing and
    // comparing them repeatable.
    std::vector<std::filesystem::path> entries(const std::filesystem::path& folder)
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }

    TEST(KeyFileDefaults, AKeyNamedEncodingNeverMakesTheFileUnloadable)
    {
        // GKeyFile refuses a file whose first group holds Encoding with any value but UTF-8.
        struct Case {
            const char* before; // the file as found, or "" for none
            // Applied in this order, with a save after each one that has to succeed.
            std::vector<std::pair<std::string, Value>> writes;
        };
        // In the first file Encoding sits in the second group, where GKeyFile accepts it. The
        // later rows start without a file and write Encoding alone, before another key or after
        // one.
        const Case cases[] = {
            { "[Boolean]\nwallpaperPaused=true\n[String]\nEncoding=latin1\nwallpaperView=shot\n",
                { { "skipOnNote", true } } },
            { "", { { "Encoding", std::string("latin1") } } },
            { "", { { "Encoding", true } } },
            { "", { { "Encoding", std::string("UTF-8") }, { "wallpaperView", std::string("shot") } } },
            { "", { { "wallpaperPaused", false }, { "Encoding", false } } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.before);
            TempFolder folder;
            std::filesystem::path file = folder.path() / "defaults.ini";
            if (*c.before)
                folder.write("defaults.ini", c.before);
            // Filled from what the live object answers, so the check after the reload compares the
            // disk with memory.
            std::map<std::string, Value> expected;
            {
                GtkDefaults defaults(file);
                EXPECT_FALSE(defaults.loadNote());
                for (const auto& [key, value] : c.writes) {
                    if (const bool* flag = std::get_if<bool>(&value))
                        defaults.setBool(key, *flag);
                    else
                        defaults.setString(key, std::get<std::string>(value));
                    EXPECT_TRUE(defaults.lastSaveSucceeded());
                }
                for (const char* key : { "wallpaperPaused", "wallpaperView", "skipOnNote", "Encoding" }) {
                    if (std::optional<Value> value = defaults.object(key))
                        expected[key] = *value;
                }
            }
            // GLib itself loads the file here. GtkDefaults can salvage a file that GKeyFile
            // refuses, so reading it back through GtkDefaults alone would not prove enough.
            g_autoptr(GKeyFile) keyFile = g_key_file_new();
            EXPECT_TRUE(g_key_file_load_from_file(keyFile, file.c_str(), G_KEY_FILE_NONE, nullptr))
                << testing::readText(file);
            GtkDefaults reread(file);
            EXPECT_FALSE(reread.loadNote());
            for (const auto& [key, value] : expected)
                EXPECT_EQ(reread.object(key), std::optional<Value>(value)) << key;
        }
    }

    TEST(KeyFileDefaults, AFileThatCannotBeLoadedIsSetAsideNotOverwritten)
    {
        const std::string garbage = "\x01\x02 not = a key file [";
        TempFolder folder;
        std::filesystem::path file = folder.write("defaults.ini", garbage);
        GtkDefaults defaults(file);
        EXPECT_FALSE(defaults.object("wallpaperPaused"));
        std::vector<std::filesystem::path> found = entries(folder.path());
        // One entry means the bad file was renamed and not copied; defaults.ini is gone until the
        // next save.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(found[0].filename().string().starts_with("defaults.ini.bad-")) << found[0];
        EXPECT_EQ(testing::readText(found[0]), garbage);
        ASSERT_TRUE(defaults.loadNote());
        EXPECT_TRUE(
            defaults.loadNote()->starts_with("the defaults file " + file.string() + " is not a key file"))
            << *defaults.loadNote();
        EXPECT_TRUE(defaults.loadNote()->ends_with("; it was set aside as " + found[0].string()))
            << *defaults.loadNote();

        // The next save starts a new file beside it; a second bad file takes another name.
        defaults.setBool("wallpaperPaused", true);
        EXPECT_EQ(GtkDefaults(file).object("wallpaperPaused"), std::optional<Value>(true));
        folder.write("defaults.ini", garbage);
        EXPECT_TRUE(GtkDefaults(file).loadNote());
        // The two entries are the two bad files. The second one had overwritten the saved
        // defaults.ini before it was moved away, and the first still has its content.
        EXPECT_EQ(entries(folder.path()).size(), 2u);
        EXPECT_EQ(testing::readText(found[0]), garbage);
    }

    TEST(KeyFileDefaults, OneUnreadableLineOrKeyLosesOnlyItself)
    {
        struct Case {
            const char* what;
            const char* text;
            // Counts lines, not keys: the broken group header below costs 2, itself and "stray=1",
            // which has no readable group to belong to.
            std::size_t dropped;
        };
        const Case cases[] = {
            { "an Encoding key that is not UTF-8 in the first group",
                "[String]\nEncoding=latin1\nwallpaperView=sky\n[Boolean]\nwallpaperPaused=true\n", 1 },
            { "a line that is no key",
                "[String]\nwallpaperView=sky\n\x01 not a key\n[Boolean]\nwallpaperPaused=true\n", 1 },
            { "a broken group header and its keys",
                "[String]\nwallpaperView=sky\n[Broken\nstray=1\n[Boolean]\nwallpaperPaused=true\n", 2 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            TempFolder folder;
            std::filesystem::path file = folder.write("defaults.ini", c.text);
            GtkDefaults defaults(file);
            EXPECT_EQ(defaults.object("wallpaperView"), std::optional<Value>(std::string("sky")));
            EXPECT_EQ(defaults.object("wallpaperPaused"), std::optional<Value>(true));
            ASSERT_TRUE(defaults.loadNote());
            EXPECT_NE(
                defaults.loadNote()->find(" has " + std::to_string(c.dropped) + " line"), std::string::npos)
                << *defaults.loadNote();
            // The file as it was is kept beside the new one, for a person to look at.
            std::vector<std::filesystem::path> found = entries(folder.path());
            // Loading alone writes no new file. The salvaged values are held in memory until
            // setBool below saves them.
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(testing::readText(found[0]), c.text);
            defaults.setBool("skipOnNote", true);
            GtkDefaults again(file);
            // The rewritten file holds only readable lines, so it loads without a note. Finding
            // "sky" shows that the salvaged values were saved along with the new one.
            EXPECT_FALSE(again.loadNote());
            EXPECT_EQ(again.object("wallpaperView"), std::optional<Value>(std::string("sky")));
            EXPECT_EQ(again.object("skipOnNote"), std::optional<Value>(true));
        }
    }

    TEST(KeyFileDefaults, AFifoIsSetAsideWithoutWaitingForAWriter)
    {
        TempFolder folder;
        std::filesystem::path file = folder.path() / "defaults.ini";
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        GtkDefaults defaults(file);
        ASSERT_TRUE(defaults.loadNote());
        EXPECT_NE(
            defaults.loadNote()->find(" is not a regular file; it was set aside as "), std::string::npos)
            << *defaults.loadNote();
        // symlink_status looks at the name itself and opens nothing. The name has to be free so
        // that a later save can put a regular file there.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file)));
    }

} // namespace
} // namespace vesko::platform::gtk
