/*
 * Checks how a bundle identifier becomes a D-Bus name, how a process number is appended to it, and
 * how that number is read back. Names that pass the first step are fed to the second, so the
 * length limit is tested on the longest name that can result.
 */
#include "platform/linux/bus_names.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace vesko::platform::os {
namespace {

    TEST(BusNames, BundleIdentifiersBecomeValidBusNames)
    {
        struct Case {
            const char* identifier;
            std::optional<std::string> busName;
        };
        // Each byte that is not allowed becomes an underscore, so the two bytes of the last letter
        // in "app.vesk\xc3\xb6" give two. Empty parts are dropped, and fewer than two remaining
        // parts give no name.
        const Case cases[] = {
            { "app.vesko.wallpaper", "app.vesko.wallpaper" },
            { "com.example.my-app", "com.example.my_app" },
            { "com.example.My App", "com.example.My_App" },
            { "1password.helper", "_1password.helper" },
            { "org.9lives.cat", "org._9lives.cat" },
            { "..app..vesko.", "app.vesko" },
            { "app.vesk\xc3\xb6", "app.vesk__" },
            { "vesko", std::nullopt },
            { "", std::nullopt },
            { "...", std::nullopt },
        };
        for (const Case& c : cases) {
            std::optional<std::string> name = busNameForBundleIdentifier(c.identifier);
            EXPECT_EQ(name, c.busName) << c.identifier;
            if (name) {
                // The largest 32-bit process number gives the longest suffix, 19 characters.
                EXPECT_TRUE(g_dbus_is_name(instanceBusName(*name, 2147483647).c_str())) << *name;
            }
        }
        EXPECT_TRUE(busNameForBundleIdentifier("a." + std::string(200, 'b')));
        // These 252 characters would fit the D-Bus limit of 255 alone, but not with the suffix:
        // 252 + 19 = 271. The 202 above become 221.
        EXPECT_FALSE(busNameForBundleIdentifier("a." + std::string(250, 'b')));
    }

    TEST(BusNames, OnlyInstanceNamesOfTheSameBusNameGiveAProcess)
    {
        EXPECT_EQ(instanceBusName("app.vesko.wallpaper", 512), "app.vesko.wallpaper.Instance512");
        EXPECT_EQ(instanceProcessIdentifier("app.vesko.wallpaper.Instance512", "app.vesko.wallpaper"), 512);
        // Only the exact form that instanceBusName writes counts: a positive number without
        // leading zeros that fits the type, right after the same bus name and ".Instance".
        const char* others[] = {
            "app.vesko.wallpaper.Instance",
            "app.vesko.wallpaper.Instance0",
            "app.vesko.wallpaper.Instance012",
            "app.vesko.wallpaper.Instance12a",
            "app.vesko.wallpaper.Instance99999999999",
            "app.vesko.wallpaper.Other12",
            "app.vesko.wallpaperX.Instance12",
            "app.vesko.wallpaper2.Instance12",
            ":1.42",
        };
        for (const char* name : others)
            EXPECT_FALSE(instanceProcessIdentifier(name, "app.vesko.wallpaper")) << name;
    }

} // namespace
} // namespace vesko::platform::os
