// The scenes the menu offers beside the bundle's own: installed scenes, a web page of the command
// line, choosing between them, and the way back to the bundled scene when a choice is gone.
#include "app/wallpaper_view.h"
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vesko::testing::runScenario;
using Lines = std::vector<std::string>;

// scene.json texts as a scenario line carries them.
constexpr const char* kDusk
    = R"("{\"name\":\"dusk\",\"title\":\"Dusk\",\"views\":{\"low\":{},\"high\":{}},)"
      R"(\"menuViews\":[{\"name\":\"low\",\"title\":\"Low\"},{\"name\":\"high\",\"title\":\"High\"}]}")";
constexpr const char* kAurora
    = R"("{\"name\":\"aurora\",\"title\":\"Aurora\",\"views\":{\"shot\":{}},\"menuViews\":[]}")";
constexpr const char* kClock
    = R"("{\"name\":\"clock\",\"title\":\"Clock\",\"views\":{\"a\":{}},\"menuViews\":[],)"
      R"(\"entry\":\"http://127.0.0.1:8080/clock\"}")";

std::string installed(const std::string& name, const char* json)
{
    return "scene " + name + " " + json + "\n";
}

// The menu entries of the last opening, from its first separator-free section after the
// wallpaper's controls: the lines from the entry after "Reload Wallpaper" to "Open at Login".
Lines lastMiddle(const vesko::testing::ScenarioRun& run)
{
    Lines menu = run.menu();
    auto reload = std::find_if(
        menu.rbegin(), menu.rend(), [](const std::string& line) { return line == "Reload Wallpaper"; });
    if (reload == menu.rend())
        return {};
    auto begin = reload.base();
    auto end = std::find_if(
        begin, menu.end(), [](const std::string& line) { return line.starts_with("Open at Login"); });
    return Lines(begin, end);
}

TEST(Scenes, InstalledScenesFollowTheBundledOneByTitleAndAChoiceIsKeptAndServed)
{
    auto run = runScenario(installed("dusk", kDusk) + installed("aurora", kAurora) + R"(
        pack ovix/scene.json "{\"name\":\"ovix\",\"title\":\"Dunes at Dusk\",\"views\":{\"shot\":{}},\"menuViews\":[]}"
        set view shot Shot
        launch
        menu open
        menu choose Dusk
        page finished
        request nimbrel://app/dusk/index.html
        request nimbrel://app/ovix/index.html
        menu open
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    const Lines menu = lastMiddle(run);
    EXPECT_EQ(menu,
        (Lines { "-", "Dunes at Dusk object=ovix", "Aurora object=aurora", "Dusk on object=dusk", "-",
            "Low on object=low", "High object=high", "Play Sound", "-" }));
    // The stored view is not one of the scene's, so its first takes over.
    EXPECT_EQ(run.of("default"), (Lines { "wallpaperScene = dusk", "wallpaperView = low" }));
    EXPECT_EQ(run.of("load").back(), "nimbrel://app/dusk/index.html?app=1&view=low cache=0 timeout=60");
    EXPECT_EQ(run.last("js"), "window.__wallpaperSetRate?.(60)");
    // The chosen scene's folder is the one served: the bundled scene's files are not in it.
    const Lines responses = run.of("response");
    ASSERT_EQ(responses.size(), 2U);
    EXPECT_TRUE(responses[0].starts_with("200 Content-Type=text/html")) << responses[0];
    EXPECT_TRUE(responses[1].starts_with("404 ")) << responses[1];
    EXPECT_NE(std::find(run.of("log").begin(), run.of("log").end(), "scene dusk"), run.of("log").end());
}

TEST(Scenes, TheStoredChoiceIsShownAtLaunchOrGivesWayToTheBundledScene)
{
    struct Case {
        std::string world;
        const char* log; // the scene line of the log, or "" for none
        const char* load;
    };
    const Case cases[] = {
        { installed("dusk", kDusk) + "set default wallpaperScene dusk\nset default wallpaperView high\n",
            "scene dusk", "nimbrel://app/dusk/index.html?app=1&view=high cache=0 timeout=60" },
        { "set default wallpaperScene gone\n", "the scene gone is not installed; showing the bundled scene",
            "nimbrel://app/ovix/index.html?app=1&view=shot cache=0 timeout=60" },
        // A stored value that cannot be a name is not written into the log.
        { "set default wallpaperScene \"Dusk Scene\"\n",
            "the scene stored is not installed; showing the bundled scene",
            "nimbrel://app/ovix/index.html?app=1&view=shot cache=0 timeout=60" },
        { "set default wallpaperScene ovix\n", "",
            "nimbrel://app/ovix/index.html?app=1&view=shot cache=0 timeout=60" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        // The page loaded is served from the shown scene's packs, as a reload of it is.
        const std::string entry = std::string(c.load).substr(0, std::string(c.load).find(' '));
        auto run = runScenario("pack ovix/index.html dunes\n" + c.world + "launch\nrequest " + entry
            + "\nmenu choose \"Reload Wallpaper\"\n" + "request " + entry + "\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        Lines log = run.of("log");
        ASSERT_GE(log.size(), 1U);
        if (*c.log)
            EXPECT_EQ(log.at(1), c.log);
        else
            EXPECT_EQ(log.size(), 1U);
        EXPECT_EQ(run.of("load"), (Lines { c.load, c.load }));
        const Lines responses = run.of("response");
        ASSERT_EQ(responses.size(), 2U);
        for (const std::string& response : responses)
            EXPECT_TRUE(response.starts_with("200 Content-Type=text/html")) << response;
    }
}

TEST(Scenes, TheFolderIsReadAtEachOpeningAndARemovedChoiceFallsBack)
{
    auto run = runScenario(installed("dusk", kDusk) + R"(
        set default wallpaperScene dusk
        launch
        menu open
        scene aurora )"
        + std::string(kAurora) + R"(
        scene bad "{\"name\":\"bad\"}"
        scene ovix )"
        + kAurora + R"(
        menu open
        unscene dusk
        menu open
        menu open
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    const Lines log = run.of("log");
    // Each reason once, however often the menu opens.
    EXPECT_EQ(
        std::count(log.begin(), log.end(), "scene bad left out: its scene.json: it has no text \"title\""),
        1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "scene ovix left out: the bundled scene has that name"), 1);
    EXPECT_NE(
        std::find(log.begin(), log.end(), "the scene dusk is no longer installed; showing the bundled scene"),
        log.end());
    EXPECT_EQ(run.of("load").back(), "nimbrel://app/ovix/index.html?app=1&view=low cache=0 timeout=60");
    EXPECT_EQ(lastMiddle(run), (Lines { "-", "ovix on object=ovix", "Aurora object=aurora", "-" }));
}

TEST(Scenes, AWebPageRunsInAViewOfItsOwnUnderTheSameRatesAndFallsBackWhenItFails)
{
    auto run = runScenario(R"(
        set page http://127.0.0.1:8080/
        launch
        page finished
        set visible off
        occlusion
        set visible on
        occlusion
        page crashed
        page failed-provisional "Unacceptable TLS certificate"
        page finished
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.of("view"),
        (Lines { "create page 0,0,1920,1080", "muted", "throttled", "running", "create 0,0,1920,1080" }));
    EXPECT_EQ(run.of("load"),
        (Lines { "http://127.0.0.1:8080/ cache=0 timeout=60", "http://127.0.0.1:8080/ cache=0 timeout=60",
            "nimbrel://app/ovix/index.html?app=1&view=shot cache=0 timeout=60" }));
    const Lines log = run.of("log");
    EXPECT_NE(std::find(log.begin(), log.end(), "page http://127.0.0.1:8080/"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(),
                  "the page http://127.0.0.1:8080/ cannot be shown; showing the bundled scene"),
        log.end());
    // The bundled scene's page hears the rate as ever once it has loaded.
    EXPECT_EQ(run.last("js"), "window.__wallpaperSetRate?.(60)");
}

TEST(Scenes, ASceneWhoseEntryIsAWebPageIsShownAsOne)
{
    auto run = runScenario(installed("clock", kClock) + R"(
        launch
        menu open
        menu choose Clock
        request nimbrel://app/ovix/index.html
        menu open
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.of("view"), (Lines { "create 0,0,1920,1080", "create page 0,0,1920,1080", "muted" }));
    EXPECT_EQ(run.of("load").back(), "http://127.0.0.1:8080/clock cache=0 timeout=60");
    // A page's context has no private scheme, and it offers no views.
    EXPECT_TRUE(run.of("response").empty());
    EXPECT_EQ(lastMiddle(run),
        (Lines { "-", "ovix object=ovix", "Clock on object=clock", "-", "Play Sound", "-" }));
}

TEST(Scenes, EachSceneOfTheUsersKeepsItsStorageApart)
{
    auto scene = [](std::string name, bool isPage) {
        vesko::app::WallpaperScene made;
        made.name = name;
        if (isPage)
            made.page = name;
        return made;
    };
    const auto bundled = scene("ovix", false);
    const auto dusk = scene("dusk", false);
    const auto page = scene("https://example.org/", true);
    const auto other = scene("https://example.org/b", true);
    EXPECT_EQ(vesko::storageOf(bundled), "");
    EXPECT_EQ(vesko::storageOf(dusk), "Scenes/dusk");
    EXPECT_TRUE(vesko::storageOf(page).starts_with("WebPages/"));
    EXPECT_EQ(vesko::storageOf(page).size(), 9U + 32U);
    EXPECT_NE(vesko::storageOf(page), vesko::storageOf(other));
    EXPECT_EQ(vesko::storageOf(page), vesko::storageOf(page)); // the same folder at every start
}

TEST(Scenes, EverySceneIsHeldStillAndSilentAtRateZero)
{
    // The bundled scene plays its sound as it is made to, and another scene only once the user
    // turned its sound on; at rate 0 every one is silent and held, whether it hears rates or not.
    auto run = runScenario(installed("dusk", kDusk) + R"(
        launch
        page finished
        menu choose "Pause Wallpaper"
        menu open
        menu choose "Resume Wallpaper"
        menu open
        menu choose Dusk
        page finished
        menu open
        menu choose "Play Sound"
        menu choose "Pause Wallpaper"
        menu open
        menu choose "Resume Wallpaper"
        set visible off
        occlusion
        set visible on
        occlusion
        menu choose "Play Sound"
        menu open
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.of("view"),
        (Lines { "create 0,0,1920,1080", "muted", "throttled", "sound on", "running", // the bundled scene
            "create 0,0,1920,1080", "muted", "sound on", // dusk, until its sound is on
            "muted", "throttled", "sound on", "running", "muted", "throttled", "sound on", "running",
            "muted" }));
    const Lines defaults = run.of("default");
    EXPECT_NE(std::find(defaults.begin(), defaults.end(), "sceneSound.dusk = true"), defaults.end());
    EXPECT_NE(std::find(defaults.begin(), defaults.end(), "sceneSound.dusk = false"), defaults.end());
    const Lines log = run.of("log");
    EXPECT_EQ(std::count(log.begin(), log.end(), "sound on"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "sound off"), 1);
    // The entry shows for a scene of the user's.
    const Lines menu = lastMiddle(run);
    ASSERT_GE(menu.size(), 2U);
    EXPECT_EQ(menu[menu.size() - 2], "Play Sound");
}

TEST(Scenes, ThePagesReportsReachTheLogAFewAMinute)
{
    std::string events = "launch\npage finished\npage report console \"it broke\"\n"
                         "page report not-found nimbrel://app/ovix/img/gone.png\n";
    for (int i = 0; i < 7; ++i)
        events += "page report exception \"TypeError " + std::to_string(i) + "\"\n";
    events += "advance 61\npage report exception late\n";
    auto run = runScenario(events);
    ASSERT_EQ(run.status, 0) << run.errors;
    Lines log = run.of("log");
    log.erase(log.begin(), std::find(log.begin(), log.end(), "the page's console: it broke"));
    EXPECT_EQ(log,
        (Lines { "the page's console: it broke", "not found: nimbrel://app/ovix/img/gone.png",
            "the page threw: TypeError 0", "the page threw: TypeError 1", "the page threw: TypeError 2",
            "\u2026 4 more left out", "the page threw: late" }));

    // What the page was refused is told once a kind for each page loaded, beside the rest.
    auto refused = runScenario("launch\npage finished\npage report refused \"an alert\"\n"
                               "page report refused \"an alert\"\npage report refused printing\n"
                               "page report download \"evil.sh from app\"\n"
                               "menu choose \"Reload Wallpaper\"\npage report refused \"an alert\"\n");
    ASSERT_EQ(refused.status, 0) << refused.errors;
    Lines told = refused.of("log");
    told.erase(
        told.begin(), std::find(told.begin(), told.end(), "refused what the page asked for: an alert"));
    EXPECT_EQ(told,
        (Lines { "refused what the page asked for: an alert", "refused what the page asked for: printing",
            "download refused: evil.sh from app", "refused what the page asked for: an alert" }));

    // What a page writes may be long: the line keeps a few hundred bytes of it, whole characters.
    auto longer = runScenario("launch\npage report console \"" + std::string(299, 'a') + "\u00e9\u00e9\"\n");
    ASSERT_EQ(longer.status, 0) << longer.errors;
    EXPECT_EQ(longer.of("log").back(), "the page's console: " + std::string(299, 'a') + "\u2026");
}

} // namespace
