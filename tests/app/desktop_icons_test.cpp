// A desktop window that shows the icons over the wallpaper: the wallpaper stays below it,
// says so once, and offers to show above it.
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vesko::testing::runScenario;
using Lines = std::vector<std::string>;

// Compares whole lines, so a line with anything added before or after the expected text does not
// count.
bool has(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DesktopIcons, FoundOnceTheEntryFollowsPauseAndTheNoticeComesOnce)
{
    auto run = runScenario("set desktop-icons on\nset visible off\nlaunch\nocclusion\nadvance 1\nocclusion\n"
                           "menu open\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    Lines log = run.of("log");
    // The scenario sends a second occlusion event after the icons window was found, so the line is
    // counted: a repeat would make it 2, which a plain search would not notice.
    EXPECT_EQ(std::count(log.begin(), log.end(), "desktop icons window found; staying below it, paused"), 1);
    EXPECT_TRUE(has(run.of("window"), "above desktop icons false"));
    Lines menu = run.menu();
    auto pause = std::find(menu.begin(), menu.end(), "Pause Wallpaper");
    // These two checks must stop the test on failure, because pause[1] below reads the entry after
    // the one found.
    ASSERT_NE(pause, menu.end());
    ASSERT_NE(pause + 1, menu.end());
    EXPECT_EQ(pause[1], "Show Above Desktop Icons");
    Lines alerts = run.of("alert");
    // Searching backwards from position 0 can match only at the start of the text, so this counts
    // alerts that begin with these words and leaves the rest of their wording open.
    EXPECT_EQ(
        std::count_if(alerts.begin(), alerts.end(),
            [](const std::string& a) { return a.rfind("Demo is behind the desktop icons / ", 0) == 0; }),
        1);
    EXPECT_TRUE(has(run.of("default"), "iconsNoteShown = true"));

    // Told once: a later launch on the same desktop shows no notice.
    auto again = runScenario(
        "set desktop-icons on\nset default iconsNoteShown true\nlaunch\nocclusion\nadvance 1\n");
    ASSERT_EQ(again.status, 0) << again.errors;
    for (const std::string& a : again.of("alert"))
        EXPECT_NE(a.rfind("Demo is behind the desktop icons", 0), 0u) << a;
}

// Chooses the same entry twice: the first choice goes above the icons and the second goes back
// below them.
TEST(DesktopIcons, ChoosingTheEntryShowsAboveAndIsKept)
{
    auto run = runScenario("set desktop-icons on\nset default iconsNoteShown true\nlaunch\nocclusion\n"
                           "menu choose \"Show Above Desktop Icons\"\nmenu open\n"
                           "menu choose \"Show Above Desktop Icons\"\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    Lines log = run.of("log");
    EXPECT_TRUE(has(log, "showing above the desktop icons"));
    EXPECT_TRUE(has(log, "staying below the desktop icons"));
    // The last window line belongs to the second choice; the "true" line checked next comes from
    // the first.
    EXPECT_EQ(run.of("window").back(), "above desktop icons false");
    EXPECT_TRUE(has(run.of("window"), "above desktop icons true"));
    EXPECT_TRUE(has(run.of("default"), "aboveDesktopIcons = true"));
    // The menu is opened between the two choices, so the entry is expected to be marked on.
    EXPECT_TRUE(has(run.menu(), "Show Above Desktop Icons on"));

    // Chosen before, the next launch goes above the icons at once and says nothing.
    auto next = runScenario("set desktop-icons on\nset default aboveDesktopIcons true\nlaunch\nocclusion\n"
                            "advance 1\n");
    ASSERT_EQ(next.status, 0) << next.errors;
    EXPECT_TRUE(has(next.of("log"), "desktop icons window found; showing above it, as chosen"));
    EXPECT_TRUE(has(next.of("window"), "above desktop icons true"));
    // This run does not preset iconsNoteShown, so the notice must be missing because of the stored
    // choice, not because it was shown before.
    for (const std::string& a : next.of("alert"))
        EXPECT_NE(a.rfind("Demo is behind the desktop icons", 0), 0u) << a;
}

TEST(DesktopIcons, NoneFoundChangesNothing)
{
    auto run = runScenario("launch\nocclusion\nmenu open\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    // Looking for the text anywhere in the line rules out both the true and the false form.
    for (const std::string& line : run.of("window"))
        EXPECT_EQ(line.find("above desktop icons"), std::string::npos) << line;
    EXPECT_FALSE(has(run.menu(), "Show Above Desktop Icons"));
}

} // namespace
