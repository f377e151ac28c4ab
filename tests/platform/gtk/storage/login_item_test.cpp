/*
 * Checks the login item service through the desktop entry it writes, using throwaway folders in
 * place of the user's real autostart folder. One test registers an executable, reads the entry
 * back by hand and through GLib, then unregisters it. Another gives ready-made entry texts to
 * status(), and the last one blocks the folder so that registering fails. Success is an empty
 * optional from registerService() and unregisterService(), so std::nullopt is the good result.
 */
#include "platform/gtk/storage/login_item.h"
#include "tests/platform/temp_folder.h"

#include <gio/gdesktopappinfo.h>

namespace vesko::platform::gtk {
namespace {

    using testing::TempFolder;

    TEST(LoginItem, RegisteringStartsExactlyThisExecutableWithTheMarker)
    {
        // Quotes, spaces, dollar signs, backquotes and backslashes mean something in a quoted
        // command line, and a percent sign starts a field code in an Exec line. A path written
        // without escaping would come back changed or split.
        const char* bundles[] = {
            "Vesko.app",
            "My Apps/Vesko \"2\".app",
            "$HOME `id` 100% \\back\\slash/Vesko.app",
        };
        for (const char* bundle : bundles) {
            TempFolder folder;
            // It must exist: desktop entries whose program is missing are not loaded at all.
            std::string executable
                = folder.write(std::filesystem::path(bundle) / "Contents/Linux/vesko", "").string();
            std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
            // This test does not create the autostart folder, so registering has to make it along
            // with the entry.
            std::filesystem::path entry = folder.path() / "autostart" / "app.vesko.demo.desktop";
            GtkLoginItemService item(entry, executable, "Demo");
            EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
            EXPECT_EQ(item.registerService(), std::nullopt);
            EXPECT_EQ(item.status(), LoginItemStatus::enabled) << executable;

            g_autoptr(GKeyFile) file = g_key_file_new();
            ASSERT_TRUE(g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr));
            g_autofree char* exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, "Exec", nullptr);
            ASSERT_NE(exec, nullptr);
            // Read back as the desktop entry rules say: "%%" is "%", then the shell's quoting.
            std::string command;
            // "100%%" becomes "100%": the first sign is copied and the second is skipped.
            for (const char* c = exec; *c; ++c) {
                command += *c;
                if (c[0] == '%' && c[1] == '%')
                    ++c;
            }
            g_auto(GStrv) argv = nullptr;
            ASSERT_TRUE(g_shell_parse_argv(command.c_str(), nullptr, &argv, nullptr)) << exec;
            ASSERT_EQ(g_strv_length(argv), 2u) << exec;
            EXPECT_EQ(argv[0], executable);
            EXPECT_STREQ(argv[1], "--login-item");
            // Without the program, the entry is passed over.
            g_autofree char* tryExec
                = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, "TryExec", nullptr);
            EXPECT_STREQ(tryExec, executable.c_str());
            // GLib's loader, which session managers use, takes the entry (it reads "%%" literally,
            // so it finds no program under a path with a "%" in it).
            if (executable.find('%') == std::string::npos) {
                g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(entry.c_str());
                EXPECT_NE(info, nullptr) << exec;
            }

            // The entry is still on disk at this point but names another program, so status() has
            // to compare executables and not just look for the file.
            EXPECT_EQ(
                GtkLoginItemService(entry, "/elsewhere/Vesko.app/Contents/Linux/vesko", "Demo").status(),
                LoginItemStatus::notRegistered);
            EXPECT_EQ(item.unregisterService(), std::nullopt);
            EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
            EXPECT_EQ(item.unregisterService(), std::nullopt) << "removing a missing entry succeeds";
        }
    }

    TEST(LoginItem, HiddenOrSwitchedOffEntriesDoNotCount)
    {
        const char* entries[] = {
            "[Desktop Entry]\nType=Application\nExec=/opt/v --login-item\nHidden=true\n",
            "[Desktop Entry]\nType=Application\nExec=/opt/v --login-item\nX-GNOME-Autostart-enabled=false\n",
            "[Desktop Entry]\nType=Application\n",
            "[Desktop Entry]\nExec=\"/opt/v\n",
            "not a desktop entry",
        };
        for (const char* content : entries) {
            TempFolder folder;
            GtkLoginItemService item(folder.write("v.desktop", content), "/opt/v", "Demo");
            EXPECT_EQ(item.status(), LoginItemStatus::notRegistered) << content;
        }
        TempFolder folder;
        // An entry without a disabling line counts, which shows that the refusals above come from
        // what those texts add or lack.
        GtkLoginItemService plain(
            folder.write("v.desktop", "[Desktop Entry]\nType=Application\nExec=/opt/v --login-item\n"),
            "/opt/v", "Demo");
        EXPECT_EQ(plain.status(), LoginItemStatus::enabled);
    }

    TEST(LoginItem, AFailureIsTold)
    {
        TempFolder folder;
        // A regular file takes the name that the entry's parent folder needs, so making the folder
        // fails whatever rights the user has, even for root.
        folder.write("autostart", "a file where the folder should be");
        GtkLoginItemService item(folder.path() / "autostart" / "v.desktop", "/opt/v", "Demo");
        std::optional<std::string> failure = item.registerService();
        ASSERT_TRUE(failure);
        EXPECT_FALSE(failure->empty());
        EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    }

} // namespace
} // namespace vesko::platform::gtk
