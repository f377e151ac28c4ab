// vesko-sim as its users run it: the binary built next to this test, fed the scenarios beside
// this file or a scenario on standard input; its exit status, standard output and standard error.
#include "digest/sha256.h"
#include "util/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace {

using vesko::TempFolder;

// /proc/self/exe is Linux's link to the running program, so the result does not depend on the
// working directory. If the link cannot be read, the path shrinks to plain "vesko-sim", and SetUp
// reports it when no such file is there.
std::filesystem::path simBinary()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "vesko-sim";
}

// Uses the source path recorded at compile time, so the source tree must still be in its place
// when the tests run.
std::filesystem::path scenarios()
{
    return std::filesystem::path(__FILE__).parent_path() / "scenarios";
}

// Makes one shell word of any text by putting it in single quotes. A single quote cannot stand
// inside those, so it closes them, adds an escaped quote and opens them again: it's becomes
// 'it'\''s'.
std::string shellWord(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A file that cannot be opened reads as empty text, so a run that wrote nothing and a missing
// output file look the same to the tests.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line end at the close of the text adds no empty last line, so out.back() is the last line
// printed. Blank lines in between are kept.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What one run left behind. Standard output is split into lines for matching, while standard error
// stays whole so that an error message can be compared with its line end.
struct SimRun {
    // Stays -1 when the command did not exit normally, a value no exit status can have.
    int status = -1;
    std::vector<std::string> out;
    std::string err;

    // Returns the matching lines whole, prefix included, in the order printed. Callers pass the
    // colon too, since "log" alone would also match longer words.
    std::vector<std::string> kind(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        std::copy_if(out.begin(), out.end(), std::back_inserter(lines),
            [&prefix](const std::string& line) { return line.starts_with(prefix); });
        return lines;
    }
};

// Runs vesko-sim with `arguments`, with `input` on standard input, after the shell commands
// `before` (limits, for instance).
SimRun runSim(
    const std::vector<std::string>& arguments, const std::string& input = "", const std::string& before = "")
{
    TempFolder work("vesko-sim-cli");
    EXPECT_TRUE(work.made());
    // The temporary stream is closed at the end of this statement, so the input is completely
    // written before the shell opens the file.
    std::ofstream(work.path() / "in") << input;
    // before goes in unquoted because it is shell code. It must end with its own separator, as in
    // "ulimit -v 150000; ", or it would run into the name of the binary.
    std::string command = before + shellWord(simBinary().string());
    for (const std::string& argument : arguments)
        command += " " + shellWord(argument);
    // Both outputs go to files and not to pipes, so neither can fill up and block the program
    // while the test waits for it.
    command += " <" + shellWord((work.path() / "in").string()) + " >"
        + shellWord((work.path() / "out").string()) + " 2>" + shellWord((work.path() / "err").string());
    SimRun run;
    int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: on Linux an exit with 2 comes back as
    // 512, and WEXITSTATUS turns it into 2 again.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = linesOf(readText(work.path() / "out"));
    run.err = readText(work.path() / "err");
    return run;
}

SimRun runScenario(const std::string& name)
{
    return runSim({ (scenarios() / name).string() });
}

// Gives the tests a common check that the program exists, so a missing build shows as that and not
// as a row of odd exit codes.
class VeskoSimCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(simBinary()))
            FAIL() << "vesko-sim is not built next to the tests: " << simBinary();
    }
};

TEST_F(VeskoSimCli, AnUpdateFromAScenarioFile)
{
    SimRun run = runScenario("update.scn");
    // An ASSERT, because without a clean exit the checks below would fail one after another and
    // hide the message on standard error.
    ASSERT_EQ(run.status, 0) << run.err;
    // Compares whole lines and looks at presence alone. Apart from the last line, this test does
    // not fix the order.
    auto has = [&run](const std::string& line) {
        return std::find(run.out.begin(), run.out.end(), line) != run.out.end();
    };
    EXPECT_TRUE(has("update: verify /Applications/.Demo.app.update/archive ok"));
    EXPECT_TRUE(has("update: exchange /Applications/Demo.app /Applications/.Demo.app.update/bundle"));
    EXPECT_TRUE(has("log: update: 1.5 installed in /Applications/Demo.app; starting it"));
    EXPECT_TRUE(has("log: a newer copy started (200); quitting"));
    EXPECT_EQ(run.out.back(), "terminate");
}

// Feeds each scenario through standard input, which the argument "-" selects. The run must stop
// with status 2 and print exactly one message that begins with the line number.
TEST_F(VeskoSimCli, MalformedLineStopsTheRunWithItsNumber)
{
    struct Case {
        const char* scenario;
        const char* error;
        // A line the part after the malformed line would print.
        const char* notPrinted;
    };
    const Case cases[] = {
        { "launch\nfrobnicate\nreopen\n", "2: unknown command \"frobnicate\"\n", "log: reopened" },
        { "set uptime ten\nlaunch\n", "1: bad number \"ten\"\n", "log: launch" },
        { "set pid 1.5\nlaunch\n", "1: bad number \"1.5\"\n", "log: launch" },
        { "launch\nadvance -1\nreopen\n", "2: bad number \"-1\"\n", "log: reopened" },
        { "launch\n\n# comment\npage failed \"oops\nreopen\n", "4: unbalanced quote\n", "log: reopened" },
        { "set screens 0,0,1920\nlaunch\n", "1: bad screen \"0,0,1920\" (X,Y,W,H)\n", "log: launch" },
        { "set frobs on\n", "1: unknown command \"set frobs\"\n", nullptr },
        { "set image maybe\nlaunch\n", "1: usage: set image on|off\n", "log: launch" },
        { "reopen\nlaunch\n", "1: \"reopen\" is an event and comes after launch\n", "log: launch" },
        { "launch\nset pid 5\nreopen\n", "2: \"set pid\" describes the world and comes before launch\n",
            "log: reopened" },
        { "launch\nlaunch\n", "2: launch comes once\n", nullptr },
        { "launch\nunset default skipOnNote\n",
            "2: \"unset default\" describes the world and comes before launch\n", nullptr },
        { "launch\nunset\n", "2: \"unset\" describes the world and comes before launch\n", nullptr },
        { "set copy-quits 512\n", "1: no copy with pid 512 was set\n", nullptr },
        { "set view\nlaunch\n", "1: usage: set view NAME [TITLE]\n", "log: launch" },
        { "launch\nset view shot Shot\n", "2: \"set view\" describes the world and comes before launch\n",
            nullptr },
        { "pack-file a.html no-such-file.html\n", "1: cannot read \"no-such-file.html\"\n", nullptr },
        { "launch\nmenu choose Pause Wallpaper\n", "2: usage: menu open, or menu choose TITLE\n", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        SimRun run = runSim({ "-" }, c.scenario);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.error);
        // Rows with a null here have no later line whose output could give away that the run went
        // on.
        if (c.notPrinted) {
            EXPECT_TRUE(run.kind(c.notPrinted).empty());
        }
    }

    // The lines before the malformed one have run and printed.
    SimRun run = runSim({ "-" }, "launch\nreopen\nfrobnicate\n");
    EXPECT_EQ(run.kind("log: reopened").size(), 1u);
}

TEST_F(VeskoSimCli, RequestsPrintTheAnswerOfEachTask)
{
    // Builds the expected line from the body itself, so the length, the byte count and the digest
    // follow the file when it is edited. Both numbers are the body's size in bytes.
    auto served = [](const std::string& type, const std::string& body) {
        return "response: 200 Content-Type=" + type + " Content-Length=" + std::to_string(body.size())
            + " Cache-Control=no-cache Access-Control-Allow-Origin=* data=" + std::to_string(body.size())
            + " sha256=" + vesko::digest::toHex(vesko::digest::sha256(body));
    };
    const std::string notFound
        = "response: 404 Content-Type=text/plain Content-Length=9 Cache-Control=no-cache "
          "Access-Control-Allow-Origin=* data=9 sha256="
        + vesko::digest::toHex(vesko::digest::sha256(std::string("Not found")));
    // A refusal has an empty body, so its length is 0 and its digest is that of no bytes.
    const std::string refused
        = "response: 403 Content-Type=text/plain Content-Length=0 Cache-Control=no-cache "
          "Access-Control-Allow-Origin=* data=0 sha256="
        + vesko::digest::toHex(vesko::digest::sha256(std::string()));

    SimRun run = runScenario("requests.scn");
    EXPECT_EQ(run.status, 0) << run.err;
    // Collects four kinds of line into one list and keeps their order, so each answer can be
    // matched to its request by position. Separate lists would lose that.
    std::vector<std::string> answers;
    std::copy_if(run.out.begin(), run.out.end(), std::back_inserter(answers), [](const std::string& line) {
        return line.starts_with("response: ") || line.starts_with("fail: ") || line.starts_with("missing: ")
            || line.starts_with("available: ");
    });
    // The expected answers stand in the order of the requests in requests.scn, so a request added
    // to the scenario needs its line here at the same place.
    EXPECT_EQ(answers,
        (std::vector<std::string> {
            served("text/html", readText(scenarios() / "files" / "index.html")),
            served("text/javascript", "export const dune = 1;"),
            served("image/png", ""),
            notFound, // not a stream
            notFound, // a folder
            notFound, // no pack
            refused,
            "fail: -1000", // the host's letter case counts
            "fail: -1000", // no URL
            "missing: 3 ovix/broken.css | ovix/folder.json | ovix/nothing-here.js",
            "available: true",
        }));

    // The same kinds of request without resources: one fails, nothing is listed as missing, and
    // the resources are reported as not available.
    SimRun bare = runScenario("no_resources.scn");
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(bare.kind("fail: "), (std::vector<std::string> { "fail: -1000" }));
    EXPECT_EQ(bare.kind("missing: "), (std::vector<std::string> { "missing: 0" }));
    EXPECT_EQ(bare.kind("available: "), (std::vector<std::string> { "available: false" }));
}

TEST_F(VeskoSimCli, TheDocumentedExamplePrintsItsLinesInOrder)
{
    SimRun run = runScenario("example.scn");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected {
        "log: launch 1.4 from /Applications/Demo.app view shot paused false login false",
        "load: nimbrel://app/ovix/index.html?app=1&view=shot cache=0 timeout=60",
        "log: rate 60",
        "js: window.__wallpaperSetRate?.(60)",
        "log: the page's process stopped",
        "log: reloading after the page stopped",
        "load: nimbrel://app/ovix/index.html?app=1&view=shot cache=0 timeout=60",
    };
    // Looks for the expected lines as a sequence with gaps: each search starts after the last
    // match, so other lines may stand between them but the order must hold. The load line is
    // listed twice and therefore has to be printed twice.
    auto at = run.out.begin();
    for (const std::string& line : expected) {
        at = std::find(at, run.out.end(), line);
        // Must stop the test here: going on would move the iterator past the end.
        ASSERT_NE(at, run.out.end()) << "missing, or out of order: " << line;
        ++at;
    }
}

TEST_F(VeskoSimCli, DeclaredViewsBecomeMenuEntriesThatStickToLaterLoads)
{
    SimRun run = runScenario("views.scn");
    EXPECT_EQ(run.status, 0) << run.err;
    // Valley is listed without "on" first and with "on" after it was chosen, so the menu has to be
    // opened twice. The second load, after the page stopped, must still ask for view=valley.
    const std::vector<std::string> expected {
        "menu: 6 -",
        "menu: 7 Shot on object=shot",
        "menu: 8 Crest object=crest",
        "menu: 9 Sky object=sky",
        "menu: 10 Valley object=valley",
        "menu: 11 -",
        "log: view valley",
        "default: wallpaperView = valley",
        "js: window.nimbrelView?.('valley')",
        "menu: 10 Valley on object=valley",
        "load: nimbrel://app/ovix/index.html?app=1&view=valley cache=0 timeout=60",
        "log: reloading after the page stopped",
        "load: nimbrel://app/ovix/index.html?app=1&view=valley cache=0 timeout=60",
    };
    // The same ordered search with gaps as in the test of the documented example, so the first
    // "menu: 10 Valley" line must come before the view changes.
    auto at = run.out.begin();
    for (const std::string& line : expected) {
        at = std::find(at, run.out.end(), line);
        ASSERT_NE(at, run.out.end()) << "missing, or out of order: " << line;
        ++at;
    }

    // View names with quotes and backslashes, which would end or alter the JavaScript string if
    // they were put in unchanged.
    SimRun odd = runScenario("odd_views.scn");
    EXPECT_EQ(odd.status, 0) << odd.err;
    // The C++ escapes hide what is expected: the name it's is sent as 'it\'s', and back\slash as
    // 'back\\slash'. The name with alert(1) in it must stay one string argument.
    EXPECT_EQ(odd.kind("js: "),
        (std::vector<std::string> { "js: window.nimbrelView?.('x\\');alert(1);(\\'')",
            "js: window.nimbrelView?.('it\\'s')", "js: window.nimbrelView?.('back\\\\slash')" }));
    std::vector<std::string> entries;
    std::copy_if(odd.out.begin(), odd.out.end(), std::back_inserter(entries),
        [](const std::string& line) { return line.find(" object=") != std::string::npos; });
    // The menu shows the names as they were declared, without the escaping used for the script.
    EXPECT_EQ(entries,
        (std::vector<std::string> { "menu: 7 Shot on object=shot", "menu: 8 Quote's object=it's",
            "menu: 9 Sneaky object=x');alert(1);('", "menu: 10 Backslash object=back\\slash",
            "menu: 11 sky object=sky" }));
}

TEST_F(VeskoSimCli, WorldCommandsReachWhatThePlatformReports)
{
    SimRun run = runScenario("world.scn");
    EXPECT_EQ(run.status, 0) << run.err;
    // The two spaces after "launch" are intended: the version is empty in this world and its place
    // stays.
    EXPECT_EQ(run.kind("log: "),
        (std::vector<std::string> {
            "log: launch  from /Users/u/My Dunes.app view wide shot paused true login true" }));
    // The window has its place on the screen, while the view starts at 0,0 inside it with the same
    // 1280 by 800 size.
    EXPECT_EQ(run.kind("window: create"), (std::vector<std::string> { "window: create 100,50,1280,800" }));
    // Paused from the start, the page is silent from its first load on.
    EXPECT_EQ(run.kind("view: "), (std::vector<std::string> { "view: create 0,0,1280,800", "view: muted" }));
    EXPECT_EQ(run.kind("status: "),
        (std::vector<std::string> { "status: title My Dunes", "status: tooltip My Dunes" }));
    EXPECT_TRUE(run.kind("alert: ").empty());

    // Time moves only with advance, and the trace does not depend on where the temporary
    // folders are.
    SimRun again = runScenario("world.scn");
    EXPECT_EQ(again.out, run.out);
}

TEST_F(VeskoSimCli, TerminateEndsTheScenario)
{
    SimRun run = runScenario("no_screens.scn");
    EXPECT_EQ(run.status, 0) << run.err;
    // Compares the complete output: without a screen the application logs its launch and ends, and
    // nothing that follows in the scenario may print.
    EXPECT_EQ(run.out,
        (std::vector<std::string> {
            "log: launch 1.4 from /Applications/Demo.app view shot paused false login false", "terminate" }));
    EXPECT_EQ(run.err, "");

    // Ending through the menu also ends the scenario with status 0. The reopen after it must leave
    // no line, so "terminate" is the last.
    SimRun quit = runSim({ "-" }, "launch\nmenu choose \"Quit Demo\"\nreopen\n");
    EXPECT_EQ(quit.status, 0);
    // back() on an empty vector is undefined, so the test has to stop here if nothing was printed.
    ASSERT_FALSE(quit.out.empty());
    EXPECT_EQ(quit.out.back(), "terminate");
}

TEST_F(VeskoSimCli, EachEvaluationReadsTheWindowsVisibilityOnce)
{
    // The visibility reads show up only with --calls, which adds platform calls and events to the
    // trace.
    SimRun run = runSim({ "--calls", (scenarios() / "visibility_once.scn").string() });
    EXPECT_EQ(run.status, 0) << run.err;

    // The platform calls that follow each delivered event, up to the next one.
    std::vector<std::pair<std::string, int>> reads;
    // An event line opens a new count and a visibility read adds to the latest one. Reads before
    // the first event are left out, since there is no count to add them to.
    for (const std::string& line : run.out) {
        if (line.starts_with("event: "))
            reads.push_back({ line, 0 });
        else if (line.starts_with("call: window.occlusionStateVisible") && !reads.empty())
            ++reads.back().second;
    }
    // One read per event means that one evaluation decides on a single answer. A second read could
    // differ from the first and leave the rate and the reload in disagreement.
    std::vector<std::pair<std::string, int>> expected {
        { "event: will finish launching", 0 },
        { "event: did finish launching", 0 },
        { "event: navigation finished", 1 },
        { "event: web content process ended", 1 },
        { "event: navigation finished", 1 },
        { "event: occlusion state changed", 1 },
        { "event: web content process ended", 1 },
        { "event: occlusion state changed", 1 },
    };
    EXPECT_EQ(reads, expected);

    // The hidden wallpaper holds the reload back until it shows again, on that same answer.
    std::vector<std::string> logs = run.kind("log: ");
    // Takes the last four log lines, or as many as there are: with 10 lines it starts at index 6,
    // and with 2 it starts at the beginning instead of before it.
    std::vector<std::string> tail(logs.end() - std::min<std::size_t>(logs.size(), 4), logs.end());
    EXPECT_EQ(tail,
        (std::vector<std::string> { "log: rate 0 (not on screen)", "log: the page's process stopped",
            "log: rate 60", "log: reloading after the page stopped" }));
}

TEST_F(VeskoSimCli, CommandLine)
{
    // Status 2 stands for wrong usage, as it does for a malformed scenario: no file, two files or
    // an unknown option. A scenario that cannot be read gives 1, and the message names the file.
    EXPECT_EQ(runSim({}).status, 2);
    EXPECT_EQ(runSim({ "a.scn", "b.scn" }).status, 2);
    EXPECT_EQ(runSim({ "--frob", "-" }).status, 2);
    SimRun missing = runSim({ (scenarios() / "no-such.scn").string() });
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no-such.scn"), std::string::npos);

    // --calls adds the other platform calls and the events, and leaves the trace lines as they are.
    SimRun plain = runSim({ "-" }, "launch\n");
    SimRun calls = runSim({ "--calls", "-" }, "launch\n");
    EXPECT_FALSE(calls.kind("call: ").empty());
    EXPECT_FALSE(calls.kind("event: ").empty());
    std::vector<std::string> traceLines;
    std::copy_if(calls.out.begin(), calls.out.end(), std::back_inserter(traceLines),
        [](const std::string& line) { return !line.starts_with("call: ") && !line.starts_with("event: "); });
    EXPECT_EQ(traceLines, plain.out);
}

// A long run prints its trace as it goes and keeps none of it: four million simulated seconds fit
// in 150 MB of address space, where keeping their records took some 330 MB.
TEST_F(VeskoSimCli, ALongRunKeepsNoRecordsOfWhatItPrinted)
{
    // ulimit -v counts in units of 1024 bytes and holds for the shell and the program it starts.
    // page finished comes before the long advance so that it covers a loaded page, and the reopen
    // line proves that the run got past the four million seconds.
    SimRun run = runSim({ "-" }, "launch\npage finished\nadvance 4e6\nreopen\n", "ulimit -v 150000; ");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.kind("log: reopened").size(), 1u) << run.err;
}

} // namespace
