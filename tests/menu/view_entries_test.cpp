// The camera-view entries of the status menu: built from the views the bundle declares, checked
// by the current view, and chosen through pickView.
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vesko::testing::runScenario;
using Lines = std::vector<std::string>;

// Declares views with `set view` lines ahead of the launch and checks the menu section the app
// builds from them. Each line gives the view's name and then its title: the menu shows the title,
// and the entry carries the name as its object. Choosing goes by title, after which the name is
// followed through the log, the stored default, the page script and the later loads. The four
// views here are the ordinary case; the last two tests write their own declarations.
constexpr const char* kFourViews
    = "set view shot Shot\nset view crest Crest\nset view sky Sky\nset view valley Valley\n";

// View entries are told apart by the object they carry. Order and repeats are kept, so a menu
// opened twice gives its views twice.
Lines viewEntries(const Lines& menu)
{
    Lines views;
    std::copy_if(menu.begin(), menu.end(), std::back_inserter(views),
        [](const std::string& line) { return line.find(" object=") != std::string::npos; });
    return views;
}

TEST(ViewEntries, ASectionBetweenReloadAndOpenAtLoginCheckedByTheStoredView)
{
    auto run = runScenario(std::string(kFourViews) + "set default wallpaperView crest\nlaunch\nmenu open\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    // The whole menu is compared, which fixes the separators on both sides of the section as well
    // as the order of the views.
    EXPECT_EQ(run.menu(),
        (Lines { "Demo 1.4 disabled", "-", "Show Wallpaper", "Pause Wallpaper", "Reload Wallpaper", "-",
            "Shot object=shot", "Crest on object=crest", "Sky object=sky", "Valley object=valley", "-",
            "Open at Login", "Check for Updates\u2026 target=updater", "Automatic Updates", "-",
            "Quit Demo key=q" }));
    // A stored view that the bundle does not declare checks none.
    auto other = runScenario(
        std::string(kFourViews) + "set default wallpaperView \"wide shot\"\nlaunch\nmenu open\n");
    ASSERT_EQ(other.status, 0) << other.errors;
    // The mark stands between title and object, as in "Crest on object=crest", so " on " with both
    // spaces finds it.
    for (const std::string& line : viewEntries(other.menu()))
        EXPECT_EQ(line.find(" on "), std::string::npos) << line;
}

TEST(ViewEntries, APickedViewReachesThePageAndEveryLaterLoadAndTheNextLaunch)
{
    auto run = runScenario(std::string(kFourViews) + R"(
        launch
        page finished
        menu choose Sky
        menu open
        menu choose "Reload Wallpaper"
        page finished
        page crashed
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    // The log line comes first among the effects of a pick, so the cut keeps the rest of them and
    // drops the launch, whose load still carried the earlier view.
    auto picked = run.after("log: view sky");
    EXPECT_EQ(picked.of("default"), (Lines { "wallpaperView = sky" }));
    Lines scripts = picked.of("js");
    ASSERT_FALSE(scripts.empty());
    // Just the first script is compared, because the page finishing again later can send others.
    EXPECT_EQ(scripts.front(), "window.nimbrelView?.('sky')");
    EXPECT_EQ(viewEntries(picked.menu()),
        (Lines { "Shot object=shot", "Crest object=crest", "Sky on object=sky", "Valley object=valley" }));
    // The reload and the recovery after the lost page both load the picked view.
    EXPECT_EQ(picked.of("load"),
        (Lines { "nimbrel://app/ovix/index.html?app=1&view=sky cache=0 timeout=60",
            "nimbrel://app/ovix/index.html?app=1&view=sky cache=0 timeout=60" }));

    // The next launch starts from what was stored.
    auto next = runScenario(std::string(kFourViews) + "set default wallpaperView sky\nlaunch\nmenu open\n");
    ASSERT_EQ(next.status, 0) << next.errors;
    EXPECT_EQ(next.of("log"),
        (Lines { "launch 1.4 from /Applications/Demo.app view sky paused false login false" }));
    // The stored view is already in the address of the first load; there is no load of another
    // view before it.
    EXPECT_EQ(next.of("load"), (Lines { "nimbrel://app/ovix/index.html?app=1&view=sky cache=0 timeout=60" }));
    EXPECT_EQ(viewEntries(next.menu()),
        (Lines { "Shot object=shot", "Crest object=crest", "Sky on object=sky", "Valley object=valley" }));
}

TEST(ViewEntries, OddDeclarationsGiveOneEntryPerUsableViewAndAScriptThatKeepsTheName)
{
    auto run = runScenario(R"(
        set view shot Shot
        set view shot "Shot again"
        set view "" Nothing
        set view true "Not a name"
        set view "x');alert(1);('" Sneaky
        set view "back\\slash" Backslash
        set view sky true
        set view crest ""
        launch
        menu open
        menu choose Sneaky
        menu choose Backslash
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    // For a repeated name the first declaration wins, so the title is "Shot" and not "Shot again".
    EXPECT_EQ(viewEntries(run.menu()),
        (Lines { "Shot on object=shot", "Sneaky object=x');alert(1);('", "Backslash object=back\\slash",
            "sky object=sky", "crest object=crest" }));
    EXPECT_EQ(run.of("js"),
        (Lines { "window.nimbrelView?.('x\\');alert(1);(\\'')", "window.nimbrelView?.('back\\\\slash')" }));
    EXPECT_EQ(run.last("log"), "view back\\slash");
    // The views left out are logged once, at the launch, whatever the menu does after it.
    Lines leftOut;
    // Picking a view also logs a line that starts with "view ", so the second condition is needed
    // to keep the two picks out.
    for (const std::string& line : run.of("log")) {
        if (line.starts_with("view ") && line.find(" left out: ") != std::string::npos)
            leftOut.push_back(line);
    }
    // The numbers count declarations from one, including those left out: the second "shot" is view
    // 2, and the empty name and `true` are views 3 and 4.
    EXPECT_EQ(leftOut,
        (Lines { "view 2 left out: it repeats the name \"shot\"", "view 3 left out: it names no view",
            "view 4 left out: it names no view" }));
}

TEST(ViewEntries, TwoHundredDeclaredViewsGiveThirtyTwoEntries)
{
    std::string world;
    for (int i = 1; i <= 200; ++i)
        world += "set view v" + std::to_string(i) + " \"View " + std::to_string(i) + "\"\n";
    auto run = runScenario(world + "launch\nmenu open\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    Lines views = viewEntries(run.menu());
    // The size must hold before front() and back() are read. The first 32 declarations are kept,
    // in order, and the other 168 give no entry.
    ASSERT_EQ(views.size(), 32u);
    EXPECT_EQ(views.front(), "View 1 object=v1");
    EXPECT_EQ(views.back(), "View 32 object=v32");
    Lines menu = run.menu();
    ASSERT_GE(menu.size(), 39u);
    // Six entries come before the section, up to its opening separator, and 32 views fill indexes
    // 6 to 37. Index 38 is therefore the closing separator, which must still be there when the
    // list is cut short.
    EXPECT_EQ(menu[38], "-");
}

} // namespace
