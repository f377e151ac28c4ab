/*
 * Lays out a temporary tree like the kernel's power supply folder, one folder for each supply and
 * one small file for each attribute, and checks which power source is read from it. The answer is
 * "AC Power", "Battery Power", or nothing when no supply speaks for the machine.
 */
#include "platform/gtk/session/power_sources.h"
#include "tests/platform/temp_folder.h"

namespace vesko::platform::gtk {
namespace {

    using testing::TempFolder;

    // A member left null writes no file, so the supply lacks that attribute altogether, which is
    // not the same as an empty one.
    struct Supply {
        const char* name;
        const char* type;
        const char* online = nullptr;
        const char* status = nullptr;
        const char* scope = nullptr;
    };

    std::optional<std::string> sourceOf(std::initializer_list<Supply> supplies)
    {
        TempFolder root;
        for (const Supply& supply : supplies) {
            std::string folder = supply.name;
            // Attribute files in sysfs end in a newline, so the reader has to match "Mains\n" as
            // Mains.
            root.write(folder + "/type", std::string(supply.type) + "\n");
            if (supply.online)
                root.write(folder + "/online", std::string(supply.online) + "\n");
            if (supply.status)
                root.write(folder + "/status", std::string(supply.status) + "\n");
            if (supply.scope)
                root.write(folder + "/scope", std::string(supply.scope) + "\n");
        }
        return powerSourceOfSupplies(root.path());
    }

    TEST(PowerSupplies, BatteryPowerOnlyWhileRunningOnTheBattery)
    {
        const std::optional<std::string> battery = "Battery Power";
        const std::optional<std::string> mains = "AC Power";
        EXPECT_EQ(sourceOf({}), std::nullopt);
        EXPECT_EQ(sourceOf({ { "AC", "Mains", "1" } }), mains);
        EXPECT_EQ(
            sourceOf({ { "AC", "Mains", "0" }, { "BAT0", "Battery", nullptr, "Discharging" } }), battery);
        EXPECT_EQ(sourceOf({ { "AC", "Mains", "1" }, { "BAT0", "Battery", nullptr, "Charging" } }), mains);
        // A charger that reports itself online wins over a battery that says it discharges.
        EXPECT_EQ(sourceOf({ { "ucsi", "USB", "1" }, { "BAT0", "Battery", nullptr, "Discharging" } }), mains);
        // A full battery with no charger listed: the machine is not drawing on it.
        EXPECT_EQ(sourceOf({ { "BAT0", "Battery", nullptr, "Full" } }), mains);
        // A mouse's battery says nothing about the machine's.
        EXPECT_EQ(
            sourceOf({ { "hidpp_battery_0", "Battery", nullptr, "Discharging", "Device" } }), std::nullopt);
        // Passing over the mouse's battery must not end the search: BAT1 has no scope file,
        // discharges while the mains report 0, and so decides the answer.
        EXPECT_EQ(sourceOf({ { "AC", "Mains", "0" },
                      { "hidpp_battery_0", "Battery", nullptr, "Discharging", "Device" },
                      { "BAT1", "Battery", nullptr, "Discharging" } }),
            battery);
    }

} // namespace
} // namespace vesko::platform::gtk
