/*
 * Runs scenario text through the real core on a fresh simulated platform and hands tests a copy of
 * the trace to query. runScenario fills in the status, the errors and the lines; the queries then
 * work on those lines alone, so they stay valid after the platform is gone.
 */
#include "tests/support/scenario.h"

#include "platform/sim/sim_platform.h"
#include "tools/scenario/scenario.h"
#include "tools/scenario/wallpaper_scenario_core.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vesko::testing {

std::vector<std::string> ScenarioRun::of(std::string_view kind) const
{
    std::string prefix = std::string(kind) + ": ";
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
        // The colon and space keep a kind from matching a longer one that starts with it. A bare
        // line such as "terminate" counts too, as an empty text.
        if (line.starts_with(prefix))
            texts.push_back(line.substr(prefix.size()));
        else if (line == kind)
            texts.push_back({});
    }
    return texts;
}

std::vector<std::string> ScenarioRun::menu() const
{
    std::vector<std::string> entries = of("menu");
    for (std::string& entry : entries) {
        // For "12 Quit" the first non-digit is at 2 and is a space, so three characters go. An
        // entry without leading digits, or with digits not followed by a space, stays whole.
        std::size_t digits = entry.find_first_not_of("0123456789");
        if (digits != 0 && digits != std::string::npos && entry[digits] == ' ')
            entry.erase(0, digits + 1);
    }
    return entries;
}

std::string ScenarioRun::last(std::string_view kind) const
{
    return lastOf(of(kind), std::string(kind) + " lines of the trace");
}

std::string lastOf(const std::vector<std::string>& lines, std::string_view what)
{
    if (lines.empty()) {
        ADD_FAILURE() << "expected a last line, but there are no " << what;
        return {};
    }
    return lines.back();
}

ScenarioRun ScenarioRun::after(std::string_view line) const
{
    ScenarioRun rest = *this;
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        if (*it == line) {
            rest.lines.assign(it + 1, lines.end());
            break;
        }
    }
    return rest;
}

ScenarioRun runScenario(std::string_view scenario)
{
    ScenarioRun run;
    platform::sim::SimPlatform platform;
    if (!platform.ready()) {
        ADD_FAILURE() << "the simulated platform has no temporary folders";
        return run;
    }
    {
        WallpaperScenarioCore core;
        scenario::ScenarioRunner runner(platform, core, {});
        std::istringstream in { std::string(scenario) };
        std::ostringstream errors;
        run.status = scenario::runScenario(in, runner, errors);
        run.errors = errors.str();
        // Read while the core and the runner still exist, so nothing recorded during their
        // destruction gets into the lines.
        for (const platform::sim::TraceRecord& record : platform.records()) {
            if (platform::sim::isTraceKind(record.kind))
                run.lines.push_back(record.line());
        }
    }
    return run;
}

} // namespace vesko::testing
