// The desktop entry that lets KWin show a copy run from its folder the list of windows: what it
// says, when one is written, and that it goes again.
#include "platform/gtk/storage/login_item.h"
#include "platform/gtk/wayland/window_list_entry.h"
#include "tests/platform/temp_folder.h"

#include <glib.h>

namespace vesko::platform::gtk {
namespace {

    using testing::TempFolder;

    // The file has to be written first, because canonical throws for a path that does not exist.
    // The canonical form has links resolved, so a temporary folder reached through a link does not
    // upset the comparison of paths.
    std::filesystem::path makeExecutable(TempFolder& folder, const std::filesystem::path& relative)
    {
        std::filesystem::path executable = folder.write(relative, "");
        std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
        return std::filesystem::canonical(executable);
    }

    TEST(WindowListEntry, NamesTheInterfaceAndStartsExactlyThisExecutable)
    {
        TempFolder folder;
        // The space, quotes, dollar and percent signs all have a meaning of their own in an Exec
        // line, so the path survives only if each is escaped.
        const std::filesystem::path executable
            = makeExecutable(folder, "My \"Apps\" $HOME 100%/Vesko.app/Contents/Linux/vesko");
        g_autoptr(GKeyFile) entry = g_key_file_new();
        const std::string text = windowListEntryText("Vesko", executable);
        ASSERT_TRUE(g_key_file_load_from_data(entry, text.data(), text.size(), G_KEY_FILE_NONE, nullptr));
        // Reading the key undoes the key file's own escapes. What is left for execProgram is the
        // quoting of the Exec value, so the comparison checks both layers.
        g_autofree char* exec = g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP, "Exec", nullptr);
        EXPECT_EQ(execProgram(exec), executable.string());
        g_autofree char* interfaces
            = g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP, "X-KDE-Wayland-Interfaces", nullptr);
        EXPECT_STREQ(interfaces, "org_kde_plasma_window_management");
        EXPECT_TRUE(g_key_file_get_boolean(entry, G_KEY_FILE_DESKTOP_GROUP, "NoDisplay", nullptr));
    }

    TEST(WindowListEntry, WrittenForTheRunUnlessTheInstalledEntryAllowsThisCopy)
    {
        TempFolder folder;
        const std::filesystem::path executable
            = makeExecutable(folder, "build/Vesko.app/Contents/Linux/vesko");
        const std::filesystem::path user = folder.path() / "home/applications";
        const std::filesystem::path system = folder.path() / "system/applications";
        // The order matters: the entry is expected in the first folder, while the installed one is
        // put into the second further down.
        const std::vector<std::filesystem::path> folders { user, system };
        // Declared outside the block, so that the path is still known once the entries that owned
        // the file are gone.
        std::filesystem::path written;
        {
            std::unique_ptr<WindowListEntry> entry
                = WindowListEntry::provide(executable, "app.vesko.demo", "Demo", folders);
            ASSERT_NE(entry, nullptr);
            EXPECT_TRUE(entry->isNew());
            // Taken while the entry lives, as leaving the block destroys it.
            written = entry->file();
            EXPECT_EQ(written.parent_path(), user);
            // Desktop entries are looked up by file name, the user's folder first, so the same
            // name here would hide the installed entry.
            EXPECT_NE(written.filename(), "app.vesko.demo.desktop");
            // A second copy from the same folder finds it as the first left it.
            std::unique_ptr<WindowListEntry> again
                = WindowListEntry::provide(executable, "app.vesko.demo", "Demo", folders);
            ASSERT_NE(again, nullptr);
            EXPECT_FALSE(again->isNew());
        }
        // Both entries have been destroyed by now, the second copy's before the first's.
        EXPECT_FALSE(std::filesystem::exists(written));

        // The installed entry allows a copy elsewhere nothing, and this one everything.
        const std::filesystem::path elsewhere = makeExecutable(folder, "usr/lib/vesko/vesko");
        folder.write("system/applications/app.vesko.demo.desktop", windowListEntryText("Demo", elsewhere));
        // The returned entry is a temporary that ends with this statement, so it is gone before
        // the next call.
        EXPECT_NE(WindowListEntry::provide(executable, "app.vesko.demo", "Demo", folders), nullptr);
        folder.write("system/applications/app.vesko.demo.desktop", windowListEntryText("Demo", executable));
        // Null means that no entry of its own is needed, because the installed one already starts
        // this executable.
        EXPECT_EQ(WindowListEntry::provide(executable, "app.vesko.demo", "Demo", folders), nullptr);
    }

} // namespace
} // namespace vesko::platform::gtk
