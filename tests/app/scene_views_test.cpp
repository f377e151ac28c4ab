// The camera views that the menu offers, from the list the bundle declares.
#include "app/scene_views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vesko::app::SceneView;
using vesko::app::sceneViews;
using vesko::platform::InfoRecord;
using Records = std::vector<InfoRecord>;
using Views = std::vector<SceneView>;

// Both parameters are Values and not strings, so that cases can put a number or a boolean where
// text is expected.
InfoRecord view(vesko::platform::Value name, vesko::platform::Value title)
{
    return InfoRecord { { "name", std::move(name) }, { "title", std::move(title) } };
}

// No list at all and an empty list give the same empty result. The four views are not in
// alphabetical order, so sorting them would fail the comparison.
TEST(SceneViews, DeclaredOrderAndTitles)
{
    EXPECT_EQ(sceneViews(std::nullopt), Views {});
    EXPECT_EQ(sceneViews(Records {}), Views {});
    EXPECT_EQ(sceneViews(Records { view("shot", "Shot"), view("crest", "Crest"), view("sky", "Sky"),
                  view("valley", "Valley") }),
        (Views { { "shot", "Shot" }, { "crest", "Crest" }, { "sky", "Sky" }, { "valley", "Valley" } }));
}

TEST(SceneViews, OddDeclarationsGiveAMenuThatCanBeRead)
{
    const std::string longTitle(70, 'x');
    // The ellipsis counts towards the limit of 64: 63 characters are kept and it is the 64th.
    const std::string cutTitle = std::string(63, 'x') + "\u2026";
    struct Case {
        const char* what;
        Records records;
        Views views;
    };
    const Case cases[] = {
        { "a repeated name keeps the first", { view("a", "A"), view("b", "B"), view("a", "Again") },
            { { "a", "A" }, { "b", "B" } } },
        { "an empty name is left out", { view("", "Nothing"), view("a", "A") }, { { "a", "A" } } },
        { "a name that is not text is left out", { view(std::int64_t { 3 }, "Three"), view(true, "Yes") },
            {} },
        { "an element with no name (or no dictionary) is left out", { InfoRecord {}, view("a", "A") },
            { { "a", "A" } } },
        { "quotes, a backslash and blanks stay in the name",
            { view("it's \"a\" \\ view", "Quoted"), view("wide shot", "Wide") },
            { { "it's \"a\" \\ view", "Quoted" }, { "wide shot", "Wide" } } },
        { "a name with a line break or another control is left out",
            { view("a\nlaunch", "A"), view("b\r", "B"), view("c\t", "C"), view("d\x7f", "D"),
                view("e\u2028", "E"), view("f\u0085", "F"), view("g", "G") },
            { { "g", "G" } } },
        { "a name that is not UTF-8 is left out", { view("a\xff", "A"), view("b", "B") }, { { "b", "B" } } },
        { "a name of more than 128 bytes is left out",
            { view(std::string(129, 'n'), "Long"), view(std::string(128, 'n'), "Just") },
            { { std::string(128, 'n'), "Just" } } },
        { "a title that is not text, absent, blank or not UTF-8 is the name",
            { view("a", std::int64_t { 7 }), view("b", false), InfoRecord { { "name", "c" } }, view("d", ""),
                view("e", "  \n "), view("f", "F\xc3") },
            { { "a", "a" }, { "b", "b" }, { "c", "c" }, { "d", "d" }, { "e", "e" }, { "f", "f" } } },
        { "a title's line breaks and controls become blanks", { view("a", "Two\nlines\there") },
            { { "a", "Two lines here" } } },
        { "a title of more than 64 characters is cut with an ellipsis",
            { view("a", longTitle), view("b", std::string(64, 'y')),
                view("c", std::string(62, 'z') + "\u00e9\u00e9\u00e9") },
            { { "a", cutTitle }, { "b", std::string(64, 'y') },
                { "c", std::string(62, 'z') + "\u00e9\u2026" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sceneViews(c.records), c.views);
    }
}

// The number in each reason is the record's place in the declared list, counted from 1 and
// including those left out, so the second "a" is view 8 although only one view was kept before it.
TEST(SceneViews, EachViewLeftOutIsSaidWithWhy)
{
    Records records = { view("a", "A"), view("", "Empty"), view(std::int64_t { 3 }, "Three"), InfoRecord {},
        view("b\nlaunch", "B"), view("c\xff", "C"), view(std::string(129, 'n'), "Long"), view("a", "Again") };
    // "a" holds one of the 32 places, so v0 to v30 fill the other 31 and v31 to v39 are the 9 left
    // over. They share one closing line instead of getting one each.
    for (int i = 0; i < 40; ++i)
        records.push_back(view("v" + std::to_string(i), "V"));
    std::vector<std::string> leftOut;
    // The list of reasons is an optional second argument; the other tests here call sceneViews
    // without it.
    EXPECT_EQ(sceneViews(records, &leftOut).size(), vesko::app::kMaxSceneViews);
    EXPECT_EQ(leftOut,
        (std::vector<std::string> { "view 2 left out: it names no view", "view 3 left out: it names no view",
            "view 4 left out: it names no view",
            "view 5 left out: its name \"b\nlaunch\" holds a line break or another control character",
            "view 6 left out: its name is not UTF-8", "view 7 left out: its name is longer than 128 bytes",
            "view 8 left out: it repeats the name \"a\"", "views after the first 32 left out (9 more)" }));
}

TEST(SceneViews, AtMostThirtyTwoOfTwoHundred)
{
    // Far more records than the bound, with titles that differ from the names, so the checks below
    // show which records were kept and that each kept its own title.
    Records records;
    for (int i = 0; i < 200; ++i)
        records.push_back(view("v" + std::to_string(i), "View " + std::to_string(i)));
    // A repeat among them does not count against the bound.
    records.insert(records.begin() + 1, view("v0", "Again"));
    Views views = sceneViews(records);
    ASSERT_EQ(views.size(), vesko::app::kMaxSceneViews);
    EXPECT_EQ(views.front(), (SceneView { "v0", "View 0" }));
    // v0 to v31 make 32 views. Had the repeated "v0" in second place used up one of them, the last
    // would be v30.
    EXPECT_EQ(views.back(), (SceneView { "v31", "View 31" }));
}

} // namespace
