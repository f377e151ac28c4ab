// Scenario files for the simulated platform, the language of `vesko-sim` and the behaviour tests: one command
// a line, run against a SimPlatform as each line is read. The commands and their words are those of
// `vesko-sim`; what a scenario needs of the core (making the application object, the hand-over name, the
// scheme handler's answers) comes through ScenarioCore, so this file knows nothing of the core itself.
#pragma once

#include "platform/sim/sim_platform.h"

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::scenario {

// The words of one line: blanks separate words, a word that begins with a double quote runs to
// the next unescaped quote and may hold blanks, \" and \\, and a word that begins with # starts
// a comment that runs to the end of the line. None, with `error` set, for an unbalanced quote.
struct SplitLine {
    std::vector<std::string> words;
    std::optional<std::string> error;
};
SplitLine splitWords(std::string_view line);

class ScenarioCore {
public:
    virtual ~ScenarioCore() = default;
    // Makes the application object on `platform` and makes it the application's delegate, as
    // the entry point does before it runs the loop. Called once, by `launch`.
    virtual void start(platform::sim::SimPlatform& platform) = 0;
    // The name of the hand-over notification.
    virtual std::string handOverName() const = 0;
    // The scheme handler's list of missing paths, and whether the entry page is available.
    virtual std::vector<std::string> missing() const = 0;
    virtual bool available() const = 0;
};

class ScenarioRunner {
public:
    // `folder` is where the files that `pack-file` names are looked up.
    ScenarioRunner(platform::sim::SimPlatform& platform, ScenarioCore& core, std::filesystem::path folder);

    enum class Outcome {
        ran, // go on with the next line
        ended, // the process has ended: run nothing more
        malformed, // `message` says why; run nothing more
    };
    struct Result {
        Outcome outcome = Outcome::ran;
        std::string message;
    };
    Result runLine(std::string_view line);

    bool launched() const { return m_launched; }

private:
    Result runWords(const std::vector<std::string>& words);
    Result runSet(const std::vector<std::string>& words);
    Result runEvent(const std::vector<std::string>& words);
    Result runServe(const std::vector<std::string>& words);
    void note(std::string text);

    platform::sim::SimPlatform& m_platform;
    ScenarioCore& m_core;
    std::filesystem::path m_folder;
    bool m_launched = false;
};

// Runs every line of `in` until one is malformed or the process ends. Answers the exit status:
// 0 when the scenario ran, 2 after writing "LINE: message" to `errors` for a malformed line.
int runScenario(std::istream& in, ScenarioRunner& runner, std::ostream& errors);

} // namespace vesko::scenario
