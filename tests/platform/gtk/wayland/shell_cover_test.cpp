// What the watch takes from the property that GNOME Shell's extension publishes: only a list of
// monitor rectangles, of sensible size and number, is read.
#include "platform/gtk/wayland/shell_cover.h"

#include <gtest/gtest.h>

namespace vesko::platform::gtk {
namespace {

    TEST(ShellCover, OnlyAListOfMonitorRectanglesIsRead)
    {
        auto read = [](const char* text) {
            g_autoptr(GVariant) value = g_variant_parse(nullptr, text, nullptr, nullptr, nullptr);
            return ShellCoverWatch::monitorsOf(value);
        };
        EXPECT_EQ(read("@a(iiii) []"), std::vector<Rect> {});
        EXPECT_EQ(read("[(0, 0, 1920, 1080), (1920, 0, 1280, 1024)]"),
            (std::vector<Rect> { { 0, 0, 1920, 1080 }, { 1920, 0, 1280, 1024 } }));
        // An empty or negative area covers nothing.
        EXPECT_EQ(read("[(0, 0, 0, 1080), (0, 0, 1920, -5), (10, 20, 30, 40)]"),
            (std::vector<Rect> { { 10, 20, 30, 40 } }));
        for (const char* other : { "[(0, 0, 1920)]", "'covered'", "[(int64 0, int64 0, int64 1, int64 1)]" })
            EXPECT_EQ(read(other), std::nullopt) << other;
        EXPECT_EQ(ShellCoverWatch::monitorsOf(nullptr), std::nullopt);

        std::string many = "[";
        for (int i = 0; i < 40; ++i)
            many += std::string(i ? ", " : "") + "(" + std::to_string(i * 100) + ", 0, 100, 100)";
        EXPECT_EQ(read((many + "]").c_str())->size(), ShellCoverWatch::kMaxMonitors);
    }

    TEST(ShellCover, WithoutABusNothingIsCovered)
    {
        ShellCoverWatch watch(nullptr, [](const std::string&) {});
        EXPECT_FALSE(watch.covers({ 0, 0, 1920, 1080 }));
    }

} // namespace
} // namespace vesko::platform::gtk
