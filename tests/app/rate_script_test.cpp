/*
 * Runs kRateScript outside the web view, in Node.js processes, and judges it by what they print.
 * Two tests write the script and a driver for it into a temporary folder, hand the script's path
 * to the driver as an argument, and remove the folder before checking the result, so a failed
 * check there leaves no files behind. The other test compares the text with the copy that the
 * scene tests use. All of them need node on the search path and fail, rather than skip, without
 * it.
 */
#include "app/wallpaper_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The page side of the rate script, run in Node.js: the script is evaluated as the web view
// would inject it, then the page's function appears later, as a scene's module script defines it.
constexpr const char* kHarness = R"JS(
const window = globalThis;
const calls = [];
const fail = (why) => { console.log('FAIL ' + why + ' calls=' + JSON.stringify(calls)); process.exit(1); };
const guard = setTimeout(() => fail('timed out'), 5000);

eval(require('fs').readFileSync(process.argv[2], 'utf8'));
if (typeof window.__wallpaperSetRate !== 'function') fail('no __wallpaperSetRate');

// Sent before the page defines its function: held, not lost.
window.__wallpaperSetRate(60);
setTimeout(() => {
  window.nimbrelRate = (fps) => calls.push(fps);
  // The 100 ms repetition hands the held rate over once the function exists.
  setTimeout(() => {
    if (JSON.stringify(calls) !== '[60]') fail('held rate not delivered once');
    window.__wallpaperSetRate(60); // unchanged: not passed on
    window.__wallpaperSetRate(30); // changed: passed on
    window.__wallpaperSetRate(30);
    window.__wallpaperSetRate(0);
    if (JSON.stringify(calls) !== '[60,30,0]') fail('changes not passed exactly once');
    // The repetition stopped after its first success.
    setTimeout(() => {
      if (calls.length !== 3) fail('repetition kept calling');
      clearTimeout(guard);
      console.log('OK');
    }, 350);
  }, 250);
}, 250);
)JS";

// Failures come back as text instead of an error code: callers compare the result exactly, so such
// a text fails the test and shows node's own message, which 2>&1 brings into the output.
std::string runNode(const std::string& arguments)
{
    std::string command = "node " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "cannot run node";
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // pclose waits for node to end; 0 means that it exited normally with code 0.
    int status = ::pclose(pipe);
    return status == 0 ? output : "node failed: " + output;
}

} // namespace

// The scene's browser test injects its own copy of the script; it must be this one.
TEST(RateScript, SceneTestsInjectTheSameText)
{
    std::filesystem::path copy
        = std::filesystem::path(VESKO_SOURCE_DIR) / "tests" / "scene" / "rate_script.mjs";
    // The double quotes are for the shell and the single ones for the import. process.stdout.write
    // adds no line break, so the two texts can be compared byte for byte.
    EXPECT_EQ(runNode("--input-type=module -e \"import('" + copy.string()
                  + "').then(m => process.stdout.write(m.RATE_SCRIPT))\""),
        std::string(vesko::kRateScript));
}

// Injected into every page, the script adds its one function to the window and nothing else
// a page could collide with.
TEST(RateScript, AddsOnlyItsOwnFunctionToThePage)
{
    std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("vesko-rate-globals-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before node reads it.
    std::ofstream(folder / "rate.js") << vesko::kRateScript;
    // The indirect (0, eval) runs the script in global scope, where its var and function
    // declarations would become globals and be counted. "window" is filtered out because this
    // driver adds it itself. The explicit exit ends node even if the script is still waiting for
    // the page's function.
    std::ofstream(folder / "globals.js")
        << "const before = new Set(Object.getOwnPropertyNames(globalThis));\n"
           "globalThis.window = globalThis;\n"
           "(0, eval)(require('fs').readFileSync(process.argv[2], 'utf8'));\n"
           "const added = Object.getOwnPropertyNames(globalThis).filter((n) => !before.has(n) && n !== "
           "'window');\n"
           "console.log(added.join(','));\n"
           "process.exit(0);\n";
    std::string output = runNode((folder / "globals.js").string() + " " + (folder / "rate.js").string());
    std::filesystem::remove_all(folder);
    EXPECT_EQ(output, "__wallpaperSetRate\n");
}

TEST(RateScript, HoldsTheRateAndPassesOnlyChangesInAJavaScriptEngine)
{
    std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("vesko-rate-script-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "rate.js") << vesko::kRateScript;
    std::ofstream(folder / "harness.js") << kHarness;

    // A failed step in the harness prints its reason and exits with 1. On success it calls no
    // exit: node ends once no timer is left, so the script's repetition must have stopped too.
    std::string command
        = "node " + (folder / "harness.js").string() + " " + (folder / "rate.js").string() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    int status = ::pclose(pipe);
    std::filesystem::remove_all(folder);

    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "OK\n");
}
