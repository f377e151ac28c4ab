// What the X11 stack says of the wallpaper, judged from small stacks: whether any of it shows,
// whether another program's desktop icons cover the screen, and whether it lies where it should.
#include "platform/gtk/x11/x11_judgement.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace vesko::platform::gtk {
namespace {

    // The screen handed to judgeStack. The next constant has the same numbers but serves as the
    // area of windows and of the wallpaper, which some cases place elsewhere.
    constexpr cairo_rectangle_int_t kScreen { 0, 0, 1920, 1080 };
    constexpr cairo_rectangle_int_t kWhole = kScreen;

    // Only the area is required: by default a window is an ordinary one that the window manager
    // manages.
    X11Shown window(cairo_rectangle_int_t area, X11Role role = X11Role::other, bool managed = true)
    {
        // The fields stand in another order than the parameters, with managed before role.
        return { area, managed, role };
    }

    TEST(X11Judgement, EachSmallStackGivesItsAnswer)
    {
        // A client-side-decorated window maximized over the wallpaper: its shadow reaches past
        // the screen, the window itself covers it exactly. Unmaximized, its shadow alone lies
        // over the strip it leaves.
        const cairo_rectangle_int_t maximizedCsd = withoutShadow({ -24, -24, 1968, 1128 }, 24, 24, 24, 24);
        // Frame extents are passed as left, right, top, bottom, so this takes 40 rows off the
        // bottom. The window itself ends at row 1040, and the wallpaper shows below it.
        const cairo_rectangle_int_t shadowOnly = withoutShadow({ 0, 0, 1920, 1080 }, 0, 0, 0, 40);
        // Also used for its area alone, as the part cut out of the wallpaper's shape.
        const X11Shown panel = window({ 0, 0, 1920, 30 }, X11Role::dock);
        // A stack lists the windows below the wallpaper, those above it, its own area (none while
        // it is not mapped) and the areas cut out of its shape. The place is where it should lie,
        // and managed speaks of the wallpaper, not of the windows. The expected answers are, in
        // order: visible, desktop icons, misplaced.
        struct Case {
            const char* name;
            X11Stack stack;
            X11Place place;
            bool managed;
            X11Survey expected;
        };
        // The numbers sit close to what decides each case. A window 1070 high leaves 10 of 1080
        // rows bare, which is enough to be visible. Icons of 1920 by 600 take 56 percent of the
        // screen and count as covering it, while 800 by 600 is 23 percent and does not. A
        // wallpaper that starts at row 27 has 1053 rows on the screen, so a window of that height
        // hides it, and one that starts at row 1080 has none.
        const Case cases[] = {
            { "nothing above", { {}, {}, kWhole, {} }, X11Place::bottom, true, { true, false, false } },
            { "a window maximized over it", { {}, { window(kWhole) }, kWhole, {} }, X11Place::bottom, true,
                { false, false, false } },
            { "a window over all but a strip", { {}, { window({ 0, 0, 1920, 1070 }) }, kWhole, {} },
                X11Place::bottom, true, { true, false, false } },
            { "a decorated window maximized, shadow past the screen",
                { {}, { window(maximizedCsd) }, kWhole, {} }, X11Place::bottom, true,
                { false, false, false } },
            { "only a decorated window's shadow over the strip it leaves",
                { {}, { window(shadowOnly) }, kWhole, {} }, X11Place::bottom, true, { true, false, false } },
            { "a panel over it", { {}, { panel }, kWhole, {} }, X11Place::bottom, true,
                { true, false, false } },
            { "an unmanaged window over all of it",
                { {}, { window(kWhole, X11Role::other, false) }, kWhole, {} }, X11Place::bottom, true,
                { false, false, false } },
            { "icons over the whole screen, below it",
                { { window(kWhole, X11Role::desktop) }, {}, kWhole, {} }, X11Place::bottom, true,
                { true, true, true } },
            { "icons over more than half",
                { { window({ 0, 0, 1920, 600 }, X11Role::desktop) }, {}, kWhole, {} },
                X11Place::aboveDesktopIcons, true, { true, true, false } },
            { "icons over less than half",
                { { window({ 0, 0, 800, 600 }, X11Role::desktop) }, {}, kWhole, {} },
                X11Place::aboveDesktopIcons, true, { true, false, false } },
            { "above the icons, with an ordinary window below",
                { { window({ 0, 0, 100, 100 }) }, {}, kWhole, {} }, X11Place::aboveDesktopIcons, true,
                { true, false, true } },
            { "icons above it while it should be above them",
                { {}, { window(kWhole, X11Role::desktop) }, kWhole, {} }, X11Place::aboveDesktopIcons, true,
                { false, true, true } },
            { "lifted: below the panel, over the user's window",
                { { window({ 100, 100, 800, 600 }) }, { panel }, kWhole, {} }, X11Place::belowPanels, true,
                { true, false, false } },
            { "lifted, yet an ordinary window stays above",
                { {}, { window({ 100, 100, 800, 600 }) }, kWhole, {} }, X11Place::belowPanels, true,
                { true, false, true } },
            { "lifted over a panel", { { panel }, {}, kWhole, {} }, X11Place::belowPanels, true,
                { true, false, true } },
            // i3 keeps its bar below a floating window clear of it: lifted on top, the wallpaper
            // leaves the bar's area out of its shape.
            { "lifted over a panel cut out of its shape", { { panel }, {}, kWhole, { panel.area } },
                X11Place::belowPanels, false, { true, false, false } },
            { "lifted over a panel, another area cut out",
                { { panel }, {}, kWhole, { cairo_rectangle_int_t { 0, 1050, 1920, 30 } } },
                X11Place::belowPanels, false, { true, false, true } },
            { "a window over all that the cut leaves",
                { {}, { window({ 0, 30, 1920, 1050 }) }, kWhole, { panel.area } }, X11Place::bottom, true,
                { false, false, false } },
            { "unmanaged, with a window below it", { { window({ 0, 0, 100, 100 }) }, {}, kWhole, {} },
                X11Place::bottom, false, { true, false, true } },
            // Left 27 rows down the screen by a window manager: the strip off the screen shows
            // to nobody, so a window over the rest covers it.
            { "partly off the screen",
                { {}, { window({ 0, 27, 1920, 1053 }) }, cairo_rectangle_int_t { 0, 27, 1920, 1080 }, {} },
                X11Place::bottom, true, { false, false, false } },
            { "wholly off the screen", { {}, {}, cairo_rectangle_int_t { 0, 1080, 1920, 1080 }, {} },
                X11Place::bottom, true, { false, false, false } },
            { "not mapped, with icons over the screen",
                { { window(kWhole, X11Role::desktop) }, {}, std::nullopt, {} }, X11Place::bottom, true,
                { false, true, false } },
        };
        // The three answers are independent: a wallpaper can be hidden and well placed, or visible
        // and misplaced, so none can be derived from another.
        for (const Case& c : cases) {
            // Adds the name of the case to any failure below, as the checks themselves do not
            // mention it.
            SCOPED_TRACE(c.name);
            // The screen stays the same for all cases; only the stack, the wanted place and
            // whether the wallpaper is managed change.
            X11Survey survey = judgeStack(c.stack, kScreen, c.place, c.managed);
            EXPECT_EQ(survey.visible, c.expected.visible);
            // Icons are reported whether they lie below or above the wallpaper, and even while it
            // is not mapped.
            EXPECT_EQ(survey.desktopIcons, c.expected.desktopIcons);
            EXPECT_EQ(survey.misplaced, c.expected.misplaced);
        }
    }

    // Extents come off the area only if they are not negative and something remains. Otherwise the
    // size is kept as it was.
    TEST(X11Judgement, FrameExtentsThatLeaveNothingAreIgnored)
    {
        const cairo_rectangle_int_t area { 10, 20, 100, 50 };
        // The left and top extents move the corner, to 10 + 5 = 15 and 20 + 10 = 30. Both extents
        // of a direction shrink the size, to 100 - 10 = 90 and 50 - 20 = 30.
        const cairo_rectangle_int_t trimmed = withoutShadow(area, 5, 5, 10, 10);
        EXPECT_EQ(trimmed.x, 15);
        EXPECT_EQ(trimmed.y, 30);
        EXPECT_EQ(trimmed.width, 90);
        EXPECT_EQ(trimmed.height, 30);
        // The first set leaves a width of 100 - 100 = 0, the second a height of 50 - 60 = -10, and
        // the third has a negative extent.
        for (const auto& [left, right, top, bottom] :
            { std::array { 50, 50, 0, 0 }, std::array { 0, 0, 30, 30 }, std::array { -5, 0, 0, 0 } }) {
            const cairo_rectangle_int_t kept = withoutShadow(area, left, right, top, bottom);
            EXPECT_EQ(kept.width, area.width);
            EXPECT_EQ(kept.height, area.height);
        }
    }

} // namespace
} // namespace vesko::platform::gtk
