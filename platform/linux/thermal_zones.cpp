/*
 * Derives one thermal state from a tree of small text files. Each zone's temperature is compared
 * with its trip points, the highest trip reached gives the zone's state, and the worst zone gives
 * the result. Whatever cannot be read or parsed adds nothing, so the answer falls back to nominal.
 */
#include "platform/linux/thermal_zones.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace vesko::platform::os {

namespace {
    std::optional<std::string> readLine(const std::filesystem::path& file)
    {
        std::ifstream in(file);
        std::string line;
        if (!in || !std::getline(in, line))
            return std::nullopt;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.pop_back();
        return line;
    }

    std::optional<long long> readNumber(const std::filesystem::path& file)
    {
        std::optional<std::string> line = readLine(file);
        if (!line || line->empty())
            return std::nullopt;
        long long value = 0;
        auto [end, error] = std::from_chars(line->data(), line->data() + line->size(), value);
        // The number must fill the whole line: "45000" is read, while "45000 C" stops early and
        // gives none. A minus sign is accepted.
        if (error != std::errc() || end != line->data() + line->size())
            return std::nullopt;
        return value;
    }

    std::optional<ThermalState> stateOfTripType(const std::string& type)
    {
        if (type == "active")
            return ThermalState::fair;
        if (type == "passive")
            return ThermalState::serious;
        if (type == "hot" || type == "critical")
            return ThermalState::critical;
        return std::nullopt;
    }

    ThermalState stateOfZone(const std::filesystem::path& zone)
    {
        // A zone without a readable mode file compares unequal to "disabled" and is still judged.
        if (readLine(zone / "mode") == "disabled")
            return ThermalState::nominal;
        std::optional<long long> temperature = readNumber(zone / "temp");
        if (!temperature)
            return ThermalState::nominal;
        ThermalState state = ThermalState::nominal;
        // Trips are numbered from 0 without a known count, so the first missing type file ends the
        // walk. An unknown type or unreadable limit skips just that trip.
        for (int trip = 0;; ++trip) {
            std::string prefix = "trip_point_" + std::to_string(trip) + "_";
            std::optional<std::string> type = readLine(zone / (prefix + "type"));
            if (!type)
                break;
            std::optional<long long> limit = readNumber(zone / (prefix + "temp"));
            std::optional<ThermalState> reached = stateOfTripType(*type);
            if (!limit || *limit <= 0 || !reached || *temperature < *limit)
                continue;
            // Trips may come in any order, so the highest state is kept. At 82000 with active at
            // 60000, passive at 80000 and critical at 100000, the zone is serious. The comparison
            // needs ThermalState's values to rise with severity.
            if (static_cast<int>(*reached) > static_cast<int>(state))
                state = *reached;
        }
        return state;
    }
} // namespace

ThermalState thermalStateOfZones(const std::filesystem::path& thermalRoot)
{
    ThermalState worst = ThermalState::nominal;
    std::error_code error;
    // If the root cannot be opened, the error overload yields an end iterator and the result stays
    // nominal.
    for (const std::filesystem::directory_entry& entry :
        std::filesystem::directory_iterator(thermalRoot, error)) {
        if (!entry.path().filename().string().starts_with("thermal_zone"))
            continue;
        ThermalState state = stateOfZone(entry.path());
        if (static_cast<int>(state) > static_cast<int>(worst))
            worst = state;
    }
    return worst;
}

} // namespace vesko::platform::os
