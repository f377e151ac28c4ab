/*
 * Checks how a folder of zone files is boiled down to one thermal state. Each test fills a
 * temporary folder of its own through writeZone and hands its path to thermalStateOfZones, so the
 * sensors of the machine running the tests play no part. Temperatures and trips are text, as a
 * reader of the files would find them.
 */
#include "platform/linux/thermal_zones.h"
#include "tests/platform/temp_folder.h"

namespace vesko::platform::os {
namespace {

    using gtk::testing::TempFolder;

    struct Trip {
        const char* type;
        const char* temperature;
    };

    void writeZone(const TempFolder& root, const std::string& name, const char* temperature,
        std::initializer_list<Trip> trips, const char* mode = nullptr)
    {
        // A null temperature leaves the file out altogether, which is a different case from a file
        // holding text that is no number.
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
            // The trips run from hottest to coolest, so 99000 has reached the last three and must
            // take the state of "hot", not of the last match.
            writeZone(root, "thermal_zone0", c.temperature,
                { { "critical", "105000" }, { "hot", "95000" }, { "passive", "80000" },
                    { "active", "60000" } });
            EXPECT_EQ(thermalStateOfZones(root.path()), c.expected) << c.temperature;
        }
    }

    TEST(ThermalZones, TheMachineIsInItsWorstZonesState)
    {
        TempFolder root;
        writeZone(root, "thermal_zone0", "50000", { { "passive", "90000" } });
        writeZone(root, "thermal_zone1", "91000", { { "passive", "90000" } });
        // This zone has reached its active trip, which alone would give fair; the passive trip
        // reached at 91000 outranks it.
        writeZone(root, "thermal_zone2", "30000", { { "active", "20000" } });
        root.write("cooling_device0/cur_state", "3\n");
        EXPECT_EQ(thermalStateOfZones(root.path()), ThermalState::serious);
    }

    TEST(ThermalZones, UnreadableDisabledAndPlaceholderReadingsCountForNothing)
    {
        TempFolder root;
        EXPECT_EQ(thermalStateOfZones(root.path() / "missing"), ThermalState::nominal);
        writeZone(root, "thermal_zone0", nullptr, { { "critical", "1000" } }); // no temperature
        writeZone(root, "thermal_zone1", "garbage", { { "critical", "1000" } });
        // At face value 90000 is above both 0 and -273000, so counting either trip would give
        // critical.
        writeZone(root, "thermal_zone2", "90000",
            { { "critical", "0" }, { "hot", "-273000" }, { "passive", "x" } });
        writeZone(root, "thermal_zone3", "90000", { { "critical", "50000" } }, "disabled");
        writeZone(root, "thermal_zone4", "90000", { { "unknown-kind", "50000" } });
        EXPECT_EQ(thermalStateOfZones(root.path()), ThermalState::nominal);
    }

} // namespace
} // namespace vesko::platform::os
