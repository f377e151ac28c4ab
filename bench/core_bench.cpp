// The governor's cost when nothing has changed, which is what the 15-second timer and most
// events pay: measured on the simulated port beside the platform queries it makes, so the
// governor's own share shows as the difference.

#include "platform/sim/sim_platform.h"
#include "tools/scenario/scenario.h"
#include "tools/scenario/wallpaper_scenario_core.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

using vesko::platform::sim::SimPlatform;
using vesko::scenario::ScenarioRunner;

struct Launched {
    SimPlatform platform;
    vesko::WallpaperScenarioCore core;
    ScenarioRunner runner { platform, core, {} };

    Launched()
    {
        for (const char* line : { "launch", "advance 1", "page finished" }) {
            if (runner.runLine(line).outcome != ScenarioRunner::Outcome::ran) {
                std::fprintf(stderr, "bench: scenario line failed: %s\n", line);
                std::exit(2);
            }
        }
        platform.trace().setRecording(false);
    }
};

void governorUnchanged(benchmark::State& state)
{
    Launched world;
    vesko::WallpaperApp& app = *world.core.app();
    for (auto _ : state)
        app.refreshRate();
}

// What one unchanged evaluation asks of the platform, without the governor around it.
void platformQueries(benchmark::State& state)
{
    Launched world;
    auto& platform = world.platform;
    const std::shared_ptr<vesko::platform::sim::SimWindow>& window = platform.windows().front();
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform.powerSources().providingPowerSourceType());
        benchmark::DoNotOptimize(platform.processInfo().isLowPowerModeEnabled());
        benchmark::DoNotOptimize(platform.processInfo().thermalState());
        benchmark::DoNotOptimize(window->occlusionStateVisible());
        benchmark::DoNotOptimize(window->occlusionStateVisible());
        benchmark::DoNotOptimize(platform.processInfo().systemUptime());
    }
}

} // namespace

BENCHMARK(platformQueries);
BENCHMARK(governorUnchanged);
BENCHMARK_MAIN();
