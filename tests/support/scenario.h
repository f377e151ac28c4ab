// Behaviour tests through scenarios: the real core on the simulated platform, driven by the
// same scenario language as vesko-sim, with its trace as the result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesko::testing {

struct ScenarioRun {
    int status = 0; // as vesko-sim exits: 0 ran, 2 malformed
    std::string errors; // "LINE: message" for a malformed line
    std::vector<std::string> lines; // the trace, "kind: text" each

    // The texts of the lines of one kind, in order ("log" gives the log messages).
    std::vector<std::string> of(std::string_view kind) const;
    // The menu's entries as the last `menu open`s printed them, each without its number, so that
    // a test names an entry by its title and marks whatever its place.
    std::vector<std::string> menu() const;
    // The text of the last line of that kind; fails the calling test when there is none.
    std::string last(std::string_view kind) const;
    // The trace lines after the first one that equals `line` (all of them if none does).
    ScenarioRun after(std::string_view line) const;
};

// The last of `lines`; when there is none it fails the calling test, naming `what`, and gives
// the empty text.
std::string lastOf(const std::vector<std::string>& lines, std::string_view what);

// Runs the scenario text against a fresh simulated process.
ScenarioRun runScenario(std::string_view scenario);

} // namespace vesko::testing
