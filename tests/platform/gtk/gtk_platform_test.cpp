/*
 * Runs folderNameFor over a table of identifiers and executable paths. A usable bundle identifier
 * wins, otherwise the file name of the executable stands in, and a fixed name is left when neither
 * helps.
 */
#include "platform/gtk/gtk_platform.h"

#include <gtest/gtest.h>

namespace vesko::platform::gtk {
namespace {

    TEST(FolderNames, TheBundleIdentifierUnlessItCannotNameAFolder)
    {
        struct Case {
            std::optional<std::string> identifier;
            const char* executable;
            const char* folder;
        };
        // The Dunes row shows that the fallback comes from the path: "/tmp/escaped" is refused and
        // ".../Linux/dunes" gives "dunes". The last row has no path either, which leaves "vesko".
        const Case cases[] = {
            { "app.vesko.wallpaper", "/opt/Vesko.app/Contents/Linux/vesko", "app.vesko.wallpaper" },
            { std::nullopt, "/opt/Vesko.app/Contents/Linux/vesko", "vesko" },
            // Each of these would put the defaults, WebKit's data and the autostart entry
            // outside their folders, or replace the folder outright.
            { "../../escaped", "/opt/Vesko.app/Contents/Linux/vesko", "vesko" },
            { "..", "/opt/Vesko.app/Contents/Linux/vesko", "vesko" },
            { "/tmp/escaped", "/opt/Dunes.app/Contents/Linux/dunes", "dunes" },
            { "app/vesko", "/opt/Vesko.app/Contents/Linux/vesko", "vesko" },
            { "app.vesko.wallpaper", "", "app.vesko.wallpaper" },
            { "../x", "", "vesko" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.identifier.value_or("(none)"));
            EXPECT_EQ(folderNameFor(c.identifier, c.executable), c.folder);
        }
    }

} // namespace
} // namespace vesko::platform::gtk
