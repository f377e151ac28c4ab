// The status item and the menu it carries, as the launch builds them.
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vesko::testing::runScenario;
using Lines = std::vector<std::string>;

TEST(StatusMenu, EntriesInOrderWithTheirMarks)
{
    struct Case {
        const char* world;
        const char* first; // the first entry: the name, a blank and the version
        const char* quit;
    };
    const Case cases[] = {
        { "", "Demo 1.4 disabled", "Quit Demo key=q" },
        { "set display-name \"My Dunes\"\nset version 2.0", "My Dunes 2.0 disabled", "Quit My Dunes key=q" },
        { "set version none", "Demo  disabled", "Quit Demo key=q" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        auto run = runScenario(std::string(c.world) + "\nlaunch\nmenu open\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        // Only the first entry is disabled, only Quit has a key equivalent, and the check entry
        // (ending in one ellipsis character) is aimed at the update controller.
        EXPECT_EQ(run.menu(),
            (Lines { c.first, "-", "Show Wallpaper", "Pause Wallpaper", "Reload Wallpaper", "Open at Login",
                "Check for Updates\u2026 target=updater", "Automatic Updates", "-", c.quit }));
    }
}

TEST(StatusItem, ShowsTheImageOrElseTheNameAndAlwaysTheNameAsToolTip)
{
    struct Case {
        const char* world;
        Lines status;
    };
    const Case cases[] = {
        { "set image on", { "image ZovoDize 17x17", "tooltip Demo" } },
        { "set image off", { "title Demo", "tooltip Demo" } },
        { "set image off\nset display-name \"My Dunes\"", { "title My Dunes", "tooltip My Dunes" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        auto run = runScenario(std::string(c.world) + "\nlaunch\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.of("status"), c.status);
    }
}

TEST(StatusMenu, CheckForUpdatesReachesTheUpdateControllerItself)
{
    auto run = runScenario("launch\nmenu choose \"Check for Updates\u2026\"\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.of("updates"), (Lines { "check-for-updates" }));
    EXPECT_TRUE(run.of("warning").empty());
    EXPECT_TRUE(run.of("note").empty());
}

} // namespace
