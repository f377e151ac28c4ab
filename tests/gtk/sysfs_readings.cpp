#include "platform/gtk/session/power_sources.h"
#include "platform/gtk/session/thermal.h"
#include "temp_folder.h"

namespace vesko::platform::gtk {
namespace {

    using testing::TempFolder;

    struct Trip {
        const char* type;
        const char* temperature;
    };

    void writeZone(const TempFolder& root, const std::string& name, const char* temperature,
        std::initializer_list<Trip> trips, const char* mode = nullptr)
    {
        if (temperature)
            root.write(name + "/temp", std::string(temperature) + "\n");
        if (mode)
            root.write(name + "/mode", std::string(mode) + "\n");
        int index = 0;
        for (const Trip& trip : trips) {
            std::string prefix = name + "/trip_point_" + std::to_string(index++) + "_";
            root.write(prefix + "type", std::string(trip.type) + "\n");
            root.write(prefix + "temp", std::string(trip.temperature) + "\n");
        }
    }

    TEST(ThermalZones, AZoneIsInTheStateOfTheHighestTripItHasReached)
    {
        struct Case {
            const char* temperature;
            ThermalState expected;
        };
        const Case cases[] = {
            { "40000", ThermalState::nominal },
            { "60000", ThermalState::fair }, // the fan trip, exactly
            { "85000", ThermalState::serious }, // throttling
            { "99000", ThermalState::critical }, // hot
            { "120000", ThermalState::critical },
        };
        for (const Case& c : cases) {
            TempFolder root;
            writeZone(root, "thermal_zone0", c.temperature,
                { { "critical", "105000" }, { "hot", "95000" }, { "passive", "80000" },
                    { "active", "60000" } });
            EXPECT_EQ(os::thermalStateOfZones(root.path()), c.expected) << c.temperature;
        }
    }

    TEST(ThermalZones, TheMachineIsInItsWorstZonesState)
    {
        TempFolder root;
        writeZone(root, "thermal_zone0", "50000", { { "passive", "90000" } });
        writeZone(root, "thermal_zone1", "91000", { { "passive", "90000" } });
        writeZone(root, "thermal_zone2", "30000", { { "active", "20000" } });
        root.write("cooling_device0/cur_state", "3\n");
        EXPECT_EQ(os::thermalStateOfZones(root.path()), ThermalState::serious);
    }

    TEST(ThermalZones, UnreadableDisabledAndPlaceholderReadingsCountForNothing)
    {
        TempFolder root;
        EXPECT_EQ(os::thermalStateOfZones(root.path() / "missing"), ThermalState::nominal);
        writeZone(root, "thermal_zone0", nullptr, { { "critical", "1000" } }); // no temperature
        writeZone(root, "thermal_zone1", "garbage", { { "critical", "1000" } });
        writeZone(root, "thermal_zone2", "90000",
            { { "critical", "0" }, { "hot", "-273000" }, { "passive", "x" } });
        writeZone(root, "thermal_zone3", "90000", { { "critical", "50000" } }, "disabled");
        writeZone(root, "thermal_zone4", "90000", { { "unknown-kind", "50000" } });
        EXPECT_EQ(os::thermalStateOfZones(root.path()), ThermalState::nominal);
    }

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
        EXPECT_EQ(sourceOf({ { "AC", "Mains", "0" },
                      { "hidpp_battery_0", "Battery", nullptr, "Discharging", "Device" },
                      { "BAT1", "Battery", nullptr, "Discharging" } }),
            battery);
    }

} // namespace
} // namespace vesko::platform::gtk
