// The commands behind the status menu, and the titles and check marks it shows when it opens.
#include "app/wallpaper_app.h"
#include "platform/sim/sim_platform.h"
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vesko::testing::lastOf;
using vesko::testing::runScenario;
using Lines = std::vector<std::string>;
namespace sim = vesko::platform::sim;

// Runs the menu commands on a simulated platform and compares the trace they leave with exact
// expected lines. Most tests hand a script to runScenario, require status 0 before reading the
// run, and then pick lines by kind or after a marker line. The pickView tests drive a Launched app
// directly and read the records added since an index taken just before the call. Script order
// matters: `set` lines ahead of `launch` describe the world the app starts in, and later ones
// change it under the running app.
constexpr const char* kLoaded = "launch\nadvance 1\npage finished\n";

// The menu lines of the entry with one of `titles`, marks and all, one for each time the menu
// opened.
Lines entries(const vesko::testing::ScenarioRun& run, std::initializer_list<std::string_view> titles)
{
    Lines lines;
    for (const std::string& line : run.menu()) {
        for (std::string_view title : titles) {
            // The space after the title lets "Open at Login" match "Open at Login on" but not a
            // title that merely begins with the same letters.
            if (line == title || line.starts_with(std::string(title) + " "))
                lines.push_back(line);
        }
    }
    return lines;
}

TEST(MenuWillOpen, TitlesAndCheckMarksFollowTheLiveState)
{
    struct Case {
        const char* world;
        const char* pause;
        const char* login;
        const char* updates;
    };
    // Each row changes one thing from the plain world of the first row, so the other two columns
    // also show that the change does not leak into their entries.
    const Case cases[] = {
        { "", "Pause Wallpaper", "Open at Login", "Automatic Updates" },
        { "set default wallpaperPaused true", "Resume Wallpaper", "Open at Login", "Automatic Updates" },
        // Automatic updates are on only when both checking and downloading are.
        { "set updates on on", "Pause Wallpaper", "Open at Login", "Automatic Updates on" },
        { "set updates on off", "Pause Wallpaper", "Open at Login", "Automatic Updates" },
        { "set updates off on", "Pause Wallpaper", "Open at Login", "Automatic Updates" },
        // Only an enabled login item is checked: not registered, requires approval and not
        // found are not.
        { "set login-status 1", "Pause Wallpaper", "Open at Login on", "Automatic Updates" },
        { "set login-status 0", "Pause Wallpaper", "Open at Login", "Automatic Updates" },
        { "set login-status 2", "Pause Wallpaper", "Open at Login", "Automatic Updates" },
        { "set login-status 3", "Pause Wallpaper", "Open at Login", "Automatic Updates" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        // The world line goes ahead of `launch`, so a stored pause is already there when the app
        // starts.
        auto run = runScenario(std::string(c.world) + "\nlaunch\nmenu open\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        // Asking for both titles and expecting one line shows that a single entry changes its
        // title; a menu holding both would give two lines.
        EXPECT_EQ(entries(run, { "Pause Wallpaper", "Resume Wallpaper" }), (Lines { c.pause }));
        EXPECT_EQ(entries(run, { "Open at Login" }), (Lines { c.login }));
        EXPECT_EQ(entries(run, { "Automatic Updates" }), (Lines { c.updates }));
    }
}

TEST(MenuWillOpen, ReadsTheServicesAfreshEachTime)
{
    // Both changes come after the launch, and a second pair comes between the two openings. A
    // state kept from the launch would miss the first marks, and one kept from the first opening
    // would leave them on in the second.
    auto run = runScenario(R"(
        launch
        set login-status 1
        set updates on on
        menu open
        set login-status 2
        set updates on off
        menu open
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(entries(run, { "Open at Login" }), (Lines { "Open at Login on", "Open at Login" }));
    EXPECT_EQ(entries(run, { "Automatic Updates" }), (Lines { "Automatic Updates on", "Automatic Updates" }));
}

TEST(TogglePause, TwiceRestoresFlagAndStoredDefaultAndReevaluatesEachTime)
{
    auto run = runScenario(std::string(kLoaded) + R"(
        menu choose "Pause Wallpaper"
        menu open
        menu choose "Resume Wallpaper"
        menu open
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    // The page gets rate 60 when it finishes loading, and again when the wallpaper resumes. The
    // cut has to fall at the first of these, so that the launch drops out and the four lines of
    // each toggle remain.
    auto toggled = run.after("js: window.__wallpaperSetRate?.(60)");
    Lines effects;
    for (const std::string& line : toggled.lines) {
        // Menu lines are numbered from one, so "menu: 4 " is the pause entry, after the app's
        // name, a separator and Show Wallpaper. Its trailing space keeps out numbers such as 40.
        if (line.starts_with("default: ") || line.starts_with("log: ") || line.starts_with("js: ")
            || line.starts_with("menu: 4 "))
            effects.push_back(line);
    }
    // The order counts as well as the content: the flag is stored, the new rate is logged, the
    // page is told, and the next opening shows the other title.
    EXPECT_EQ(effects,
        (Lines { "default: wallpaperPaused = true", "log: rate 0 (paused in menu)",
            "js: window.__wallpaperSetRate?.(0)", "menu: 4 Resume Wallpaper",
            "default: wallpaperPaused = false", "log: rate 60", "js: window.__wallpaperSetRate?.(60)",
            "menu: 4 Pause Wallpaper" }));
}

TEST(TogglePause, RunsTheGovernorEvenWhenTheRateStaysTheSame)
{
    // Covered and then paused, the page's rate stays 0 and nothing is sent; the governor runs all
    // the same and carries out the reload still owed, since the window can be seen again.
    auto run = runScenario(std::string(kLoaded) + R"(
        set visible off
        occlusion
        page crashed
        set visible on
        menu choose "Pause Wallpaper"
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    // The lines are compared unfiltered, so a rate sent to the page would show up here as an extra
    // js line.
    EXPECT_EQ(run.after("log: the page's process stopped").lines,
        (Lines { "default: wallpaperPaused = true", "log: reloading after the page stopped",
            "load: nimbrel://app/ovix/index.html?app=1&view=shot cache=0 timeout=60" }));
}

TEST(ToggleLogin, RegistersUnlessEnabledAndOpensSettingsWhenApprovalIsNeeded)
{
    struct Case {
        int status;
        const char* after; // the status that the change leaves, "" for the service's own
        Lines login;
    };
    // Settings open on the status found after registering, not on the one before. The row { 2, ""
    // } starts out needing approval and just registers, while { 0, "2" } starts unregistered, ends
    // at 2 and opens them.
    const Case cases[] = {
        { 0, "", { "register" } },
        { 1, "", { "unregister" } },
        { 2, "", { "register" } },
        { 3, "", { "register" } },
        { 0, "2", { "register", "open-settings" } },
        { 2, "2", { "register", "open-settings" } },
        { 0, "3", { "register" } },
    };
    for (const Case& c : cases) {
        // An empty `after` writes no login-after line. The row { 0, "2" } gives "set login-status
        // 0\nset login-after 2\n". The parentheses around the choice are needed because + binds
        // tighter than ?:.
        std::string world = "set login-status " + std::to_string(c.status) + "\n"
            + (*c.after ? std::string("set login-after ") + c.after + "\n" : "");
        SCOPED_TRACE(world);
        auto run = runScenario(world + "launch\nadvance 1\nmenu choose \"Open at Login\"\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.of("login"), c.login);
        // The count stays at one in the approval rows too: needing approval leads to the settings,
        // not to an alert.
        EXPECT_EQ(run.of("alert").size(), 1u); // the welcome notice only
    }
}

TEST(ToggleLogin, FailureShowsTheAlertAndNothingElse)
{
    struct Case {
        int status;
        const char* call;
    };
    const Case cases[] = { { 0, "login: register" }, { 1, "login: unregister" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // With login-after 2, a change that went through would leave the status at 2, which opens
        // the settings after a register and clears the check mark after an unregister. The failure
        // has to prevent both.
        auto run = runScenario("set login-status " + std::to_string(c.status) + R"(
            set login-after 2
            launch
            advance 1
            page finished
            set login-fails "The operation couldn't be completed."
            show missing # marks the moment
            menu choose "Open at Login"
            menu open
        )");
        ASSERT_EQ(run.status, 0) << run.errors;
        auto chosen = run.after("missing: 0");
        // The first three lines are compared because those of the later `menu open` follow them.
        // An attempt to open the settings before the alert would push the alert out of second
        // place.
        EXPECT_EQ(Lines(chosen.lines.begin(), chosen.lines.begin() + 3),
            (Lines {
                c.call, "alert: Open at Login / The operation couldn't be completed. / OK", "answer: OK" }));
        // The check mark still follows the service, which the failure left alone.
        EXPECT_EQ(entries(chosen, { "Open at Login" }),
            (Lines { c.status == 1 ? "Open at Login on" : "Open at Login" }));
        // The login choice leaves no copy in the stored defaults, so there is nothing to roll back
        // after a failure.
        EXPECT_TRUE(chosen.of("log").empty());
        EXPECT_TRUE(chosen.of("default").empty());
    }
}

TEST(ToggleUpdates, OneSwitchOverBothFlagsThatTurnsAMixedStateOn)
{
    struct Case {
        const char* flags;
        Lines updates;
    };
    // The new value is on unless both flags are on already. From "on off" both are written as on,
    // including the check flag that was on before; from "on on" both are written as off.
    const Case cases[] = {
        { "off off", { "check=on", "download=on" } },
        { "on off", { "check=on", "download=on" } },
        { "off on", { "check=on", "download=on" } },
        { "on on", { "check=off", "download=off" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        auto run = runScenario(
            std::string("set updates ") + c.flags + "\nlaunch\nmenu choose \"Automatic Updates\"\n");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.of("updates"), c.updates);
    }

    // Starting mixed, the first choice turns both flags on and the second turns both off, so the
    // second choice must see what the first one wrote.
    auto run = runScenario(R"(
        set updates on off
        launch
        menu choose "Automatic Updates"
        menu open
        menu choose "Automatic Updates"
        menu open
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.of("updates"), (Lines { "check=on", "download=on", "check=off", "download=off" }));
    EXPECT_EQ(entries(run, { "Automatic Updates" }), (Lines { "Automatic Updates on", "Automatic Updates" }));
}

TEST(Quit, TerminatesTheApplicationAndNothingRunsAfter)
{
    auto run
        = runScenario(std::string(kLoaded) + "menu choose \"Quit Demo\"\nset power battery\nadvance 60\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    // The script goes on with a power change and more time after quitting. A trace line caused by
    // either would take the place of "terminate" as the last one.
    EXPECT_EQ(lastOf(run.lines, "trace lines"), "terminate");
}

// A launched application on the simulated platform, for the commands that no menu entry offers.
struct Launched {
    // The platform is declared before the app because the app is made from it. Members are
    // destroyed in reverse order, so the platform also outlives this reference to the app.
    sim::SimPlatform platform;
    std::shared_ptr<vesko::WallpaperApp> app = vesko::WallpaperApp::make(platform);

    Launched()
    {
        // The delegate is set before the launch so that the app is in place to receive it. It is
        // passed as a raw pointer; the `app` member keeps the object alive.
        platform.application().setDelegate(app.get());
        platform.launch();
    }

    // Counts records of all kinds, not just trace lines, because linesSince uses the number as an
    // index into the same list.
    std::size_t traced() const { return platform.records().size(); }

    // The trace lines of these kinds from record `from` on.
    Lines linesSince(std::size_t from) const
    {
        Lines lines;
        for (std::size_t i = from; i < platform.records().size(); ++i) {
            if (sim::isTraceKind(platform.records()[i].kind))
                lines.push_back(platform.records()[i].line());
        }
        return lines;
    }
};

TEST(PickView, SetsTheViewLogsStoresItAndTellsThePageWithoutReloading)
{
    Launched process;
    std::size_t from = process.traced();
    process.app->pickView(std::string("wide shot"));
    EXPECT_EQ(process.app->cameraView(), "wide shot");
    // The whole list is compared, so a "load: " line here would mean that picking a view reloads
    // the page.
    EXPECT_EQ(process.linesSince(from),
        (Lines { "log: view wide shot", "default: wallpaperView = wide shot",
            "js: window.nimbrelView?.('wide shot')" }));

    // Later loads carry the new view.
    from = process.traced();
    process.app->reload();
    // The space is written as %20 in the address, while the script and the stored default keep it
    // plain.
    EXPECT_EQ(process.linesSince(from),
        (Lines { "load: nimbrel://app/ovix/index.html?app=1&view=wide%20shot cache=0 timeout=60" }));
}

TEST(PickView, ItemWithoutATextObjectChangesNothing)
{
    const std::optional<vesko::platform::Value> objects[] = { std::nullopt, std::int64_t { 3 }, true, 1.5 };
    for (const auto& object : objects) {
        // A fresh app for each object starts at the view "shot", so a change let through by one
        // case cannot carry over into the next.
        Launched process;
        std::size_t from = process.traced();
        process.app->pickView(object);
        EXPECT_EQ(process.app->cameraView(), "shot");
        EXPECT_EQ(process.linesSince(from), Lines {});
    }
}

TEST(PickView, NameCannotBreakOutOfThePageScript)
{
    // The name stays a string literal in the page, whatever characters it holds; the log and the
    // stored default keep it as it is.
    struct Case {
        const char* name;
        const char* script;
    };
    // Read the scripts after C++ has removed its own escapes: it's becomes it\'s on the page.
    // Quotes, backslashes and line breaks are escaped, and so are U+2028 and U+2029, which
    // JavaScript counts as line terminators. Double quotes and ü pass unchanged, since the literal
    // is in single quotes.
    const Case cases[] = {
        { "dunes", "window.nimbrelView?.('dunes')" },
        { "it's", "window.nimbrelView?.('it\\'s')" },
        { "a\\b", "window.nimbrelView?.('a\\\\b')" },
        { "x');alert(1);('", "window.nimbrelView?.('x\\');alert(1);(\\'')" },
        { "two\nlines\r", "window.nimbrelView?.('two\\nlines\\r')" },
        { "sep\u2028par\u2029", "window.nimbrelView?.('sep\\u2028par\\u2029')" },
        { "d\u00fcne \"q\"", "window.nimbrelView?.('d\u00fcne \"q\"')" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launched process;
        std::size_t from = process.traced();
        process.app->pickView(std::string(c.name));
        Lines lines = process.linesSince(from);
        // Must stop the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), std::string("js: ") + c.script);
        EXPECT_EQ(process.platform.world().defaults.at("wallpaperView"),
            vesko::platform::Value(std::string(c.name)));
    }
}

TEST(MenuWillOpen, ChecksTheViewItemThatNamesTheCurrentView)
{
    // Only the view named exactly as the current one is checked: not one that differs in case.
    auto run = runScenario(R"(
        set default wallpaperView shot
        set view Shot
        set view shot
        set view wide
        launch
        menu open
    )");
    ASSERT_EQ(run.status, 0) << run.errors;
    Lines views;
    for (const std::string& line : run.menu()) {
        if (line.find(" object=") != std::string::npos)
            views.push_back(line);
    }
    ASSERT_GE(views.size(), 3U);
    // A view declared without a title shows its name, so "Shot" and "shot" appear as two entries
    // that differ only in case.
    EXPECT_EQ(Lines(views.end() - 3, views.end()),
        (Lines { "Shot object=Shot", "shot on object=shot", "wide object=wide" }));
}

} // namespace
