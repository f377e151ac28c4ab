// Any scenario text runs to its end against the simulated platform and the real core: no crash,
// no exception, no sanitizer report, an exit status of 0 or 2 (with the line's number and a
// message for 2), and trace records of one line each, as vesko-sim prints them.
//
// Virtual time is cheap but not free: a line that would advance the clock by more than a day is
// left out, so that each input runs in bounded time.

#include "platform/sim/sim_platform.h"
#include "tools/scenario/scenario.h"
#include "tools/scenario/wallpaper_scenario_core.h"
#include "util/temp_folder.h"

#include <charconv>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

using namespace vesko::platform::sim;
using namespace vesko::scenario;

namespace {

constexpr double kMaxAdvanceSeconds = 86400;
constexpr std::size_t kMaxLines = 400;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Every record reaches the listener, and each must print as one line.
class OneLineEach final : public TraceListener {
public:
    void traced(const TraceRecord& record) override
    {
        require(record.line().find('\n') == std::string::npos);
    }
};

// Whether the line asks the clock to move further than the fuzzer can wait for.
bool advancesTooFar(std::string_view line)
{
    const SplitLine split = splitWords(line);
    if (split.error || split.words.size() < 2 || split.words[0] != "advance")
        return false;
    const std::string& word = split.words[1];
    double seconds = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), seconds);
    return error != std::errc() || !(seconds <= kMaxAdvanceSeconds);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    std::string kept;
    std::size_t lines = 0;
    for (std::string line; std::getline(text, line) && lines < kMaxLines; ++lines) {
        if (!advancesTooFar(line))
            kept += line + '\n';
    }

    SimPlatform platform;
    require(platform.ready());
    OneLineEach listener;
    platform.trace().setListener(&listener);
    platform.trace().setKeeping(false);
    // `pack-file` reads from an empty folder of its own.
    vesko::TempFolder files("vesko-scenario-fuzz");
    std::ostringstream errors;
    int status = 0;
    {
        vesko::WallpaperScenarioCore core;
        ScenarioRunner runner(platform, core, files.path());
        std::istringstream in(kept);
        status = runScenario(in, runner, errors);
        platform.trace().setListener(nullptr);
    }
    require(status == 0 || status == 2);
    require((status == 2) == !errors.str().empty());
    return 0;
}
