// vesko-sim: runs a scenario against the simulated platform with the real core on top, and
// prints the trace of what the core asked of the platform, one line each, as it happens.
//
// usage: vesko-sim [--calls] SCENARIO
//        vesko-sim [--calls] -        (the scenario from standard input)
// --calls also prints every other platform call ("call:") and every event the port delivered
// ("event:").
#include "platform/sim/sim_platform.h"
#include "tools/scenario/scenario.h"
#include "tools/scenario/wallpaper_scenario_core.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace vesko::platform::sim;
using namespace vesko::scenario;

class Printer final : public TraceListener {
public:
    explicit Printer(bool everything)
        : m_everything(everything)
    {
    }

    void traced(const TraceRecord& record) override
    {
        if (m_everything || isTraceKind(record.kind))
            std::cout << record.line() << std::endl;
    }

private:
    bool m_everything;
};

int usage()
{
    std::cerr << "usage: vesko-sim [--calls] SCENARIO\n"
                 "       vesko-sim [--calls] -    (the scenario from standard input)\n";
    return 2;
}

int run(int argc, char** argv)
{
    bool everything = false;
    std::string scenario;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--calls" && !everything) {
            everything = true;
        } else if (argument == "--help" || argument == "-h") {
            usage();
            return 0;
        } else if (scenario.empty() && (argument == "-" || !argument.starts_with("-"))) {
            scenario = argument;
        } else {
            return usage();
        }
    }
    if (scenario.empty())
        return usage();

    std::ifstream file;
    std::filesystem::path folder;
    if (scenario != "-") {
        file.open(scenario);
        if (!file) {
            std::cerr << "vesko-sim: cannot read " << scenario << '\n';
            return 1;
        }
        folder = std::filesystem::path(scenario).parent_path();
    }

    SimPlatform platform;
    if (!platform.ready()) {
        std::cerr << "vesko-sim: cannot make the temporary folders\n";
        return 1;
    }
    Printer printer(everything);
    platform.trace().setListener(&printer);
    // Printed as they come, the records need not be kept.
    platform.trace().setKeeping(false);
    int status = 0;
    {
        vesko::WallpaperScenarioCore core;
        ScenarioRunner runner(platform, core, folder);
        status = runScenario(scenario == "-" ? std::cin : file, runner, std::cerr);
        // Whatever the core's objects do as they go is not part of the scenario.
        platform.trace().setListener(nullptr);
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing the core or the port raises may end the run without a word, out of memory included.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "vesko-sim: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "vesko-sim: unexpected failure\n";
    }
    return 1;
}
