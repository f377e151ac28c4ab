/*
 * Builds window trees in sway's JSON form and checks which outputs swayOutputsFromTree reports as
 * covered. One helper writes a single window, callers join several with commas, and the other
 * helper wraps them in an output with two workspaces, of which "1" is shown. The first test varies
 * the windows over that fixed layout. The second feeds text that is no tree or holds unusable
 * values, and there no output may come back covered.
 */
#include "platform/gtk/wayland/sway_windows.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko::platform::gtk {
namespace {

    // A window as sway lists it: its area below its title bar, the title bar's height, and
    // whether it is shown (a tab behind another is not).
    std::string view(int x, int y, int width, int height, bool visible = true, int title = 24)
    {
        // The caller gives the outer area, title bar included, and it is split here: view(0, 30,
        // 1920, 1050) writes a rect at y 54 that is 1026 high, and a deco_rect 24 high. Such a
        // window fills the workspace only if the title bar is added back to its rect.
        return R"({"type":"con","pid":42,"visible":)" + std::string(visible ? "true" : "false")
            + R"(,"rect":{"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y + title) + R"(,"width":)"
            + std::to_string(width) + R"(,"height":)" + std::to_string(height - title)
            + R"(},"deco_rect":{"x":0,"y":0,"width":)" + std::to_string(width) + R"(,"height":)"
            + std::to_string(title) + R"(},"nodes":[],"floating_nodes":[]})";
    }

    // One 1920x1080 output showing workspace "1", whose area lies below a 30-pixel panel.
    std::string tree(const std::string& shownWindows, const std::string& otherWindows = "",
        const std::string& floating = "")
    {
        // The "__i3" output has neither a rect nor a current workspace, and the test below expects
        // one output in all, so it must not be reported. The window texts go into the arrays as
        // they are, so an empty string gives an empty list.
        return R"({"type":"root","nodes":[{"type":"output","name":"__i3","nodes":[]},)"
               R"({"type":"output","name":"HEADLESS-1","current_workspace":"1",)"
               R"("rect":{"x":0,"y":0,"width":1920,"height":1080},"nodes":[)"
               R"({"type":"workspace","name":"1","rect":{"x":0,"y":30,"width":1920,"height":1050},"nodes":[)"
            + shownWindows + R"(],"floating_nodes":[)" + floating + R"(]},)"
            + R"({"type":"workspace","name":"2","rect":{"x":0,"y":30,"width":1920,"height":1050},"nodes":[)"
            + otherWindows + R"(],"floating_nodes":[]}]}]})";
    }

    // The hidden tab would fill the workspace if it counted. Only the 960 pixels of the shown
    // window do, so that case expects false.
    TEST(SwayTree, TheShownWorkspaceIsCoveredOnlyWhereItsShownWindowsLeaveNoneOfItBare)
    {
        // As large as the workspace, not the output: the 30 rows of the panel stay free and the
        // output still counts as covered.
        const std::string filling = view(0, 30, 1920, 1050);
        const struct {
            const char* what;
            std::string json;
            bool covered;
        } cases[] = {
            { "one tiled window over the whole workspace", tree(filling), true },
            { "two tiled windows side by side", tree(view(0, 30, 960, 1050) + "," + view(960, 30, 960, 1050)),
                true },
            { "a window that leaves a strip bare", tree(view(0, 30, 1900, 1050)), false },
            { "a title bar counted as the window's own", tree(view(0, 30, 1920, 1050, true, 0)), true },
            { "a tab behind the shown one",
                tree(view(0, 30, 960, 1050) + "," + view(0, 30, 1920, 1050, false)), false },
            { "the filling window on the workspace not shown", tree("", filling), false },
            { "a floating window over the whole workspace", tree("", "", filling), true },
            { "no window at all", tree(""), false },
        };
        for (const auto& c : cases) {
            std::vector<SwayWindows::Output> outputs = swayOutputsFromTree(c.json);
            // Stops the test here, since outputs[0] below must not be read from an empty list.
            ASSERT_EQ(outputs.size(), 1u) << c.what;
            EXPECT_EQ(outputs[0].area.width, 1920) << c.what;
            EXPECT_EQ(outputs[0].covered, c.covered) << c.what;
        }
    }

    TEST(SwayTree, TextThatIsNoTreeOrHoldsValuesOfTheWrongKindCoversNothing)
    {
        // Besides wrong kinds, the numbers 1e300 and 99999999999 are too large for a 32-bit int.
        const char* hostile[] = {
            "",
            "not json",
            "[1,2,3]",
            R"({"nodes":"no list"})",
            R"({"nodes":[{"type":"output","current_workspace":1,"nodes":[]}]})",
            R"({"nodes":[{"type":"output","current_workspace":"1","rect":"wide","nodes":[)"
            R"({"name":"1","rect":{"x":"0","y":null,"width":1e300,"height":[]},"nodes":[)"
            R"({"pid":1,"visible":"yes","rect":{"x":0,"y":0,"width":99999999999,"height":1}}]}]}]})",
            // An output of negative width whose workspace a window fills (found by the fuzz target).
            R"({"nodes":[{"type":"output","current_workspace":"1","rect":{"x":0,"y":0,"width":-920,"height":1080},)"
            R"("nodes":[{"type":"workspace","name":"1","rect":{"x":0,"y":0,"width":1920,"height":1080},"nodes":[)"
            R"({"type":"con","pid":46,"visible":true,"rect":{"x":0,"y":0,"width":1920,"height":1080},"nodes":[]}]}]}]})",
        };
        for (const char* json : hostile) {
            // An empty result passes too: the text may yield no output, or outputs that are not
            // covered.
            for (const SwayWindows::Output& output : swayOutputsFromTree(json))
                EXPECT_FALSE(output.covered) << json;
        }
    }

} // namespace
} // namespace vesko::platform::gtk
