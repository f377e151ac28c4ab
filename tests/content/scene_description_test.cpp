// A scene's description as a scene folder carries it: what is read from it, and what is refused.
#include "content/scene_description.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko::content {
namespace {

    std::string description(const std::string& name, const std::string& title, const std::string& menu)
    {
        return R"({"name": ")" + name + R"(", "title": ")" + title
            + R"(", "views": {"shot": {"x": 0}, "sky": {"x": 1}}, "menuViews": [)" + menu + "]}";
    }
    const std::string kMenu = R"({"name": "shot", "title": "Shot"}, {"name": "sky", "title": "Sky"})";

    TEST(SceneDescription, TheDemosFieldsAreRead)
    {
        auto parsed = parseSceneDescription(description("dune-2", "Dune at Noon \xe2\x80\x94 2", kMenu));
        const SceneDescription* read = std::get_if<SceneDescription>(&parsed);
        ASSERT_TRUE(read) << std::get<std::string>(parsed);
        EXPECT_EQ(read->name, "dune-2");
        EXPECT_EQ(read->title, "Dune at Noon \xe2\x80\x94 2");
        EXPECT_EQ(read->menuViews, (std::vector<SceneMenuView> { { "shot", "Shot" }, { "sky", "Sky" } }));
    }

    TEST(SceneDescription, WhatCannotBeUsedIsRefusedWithTheReason)
    {
        const struct {
            std::string json;
            const char* why;
        } cases[] = {
            { "", "not JSON" },
            { "[1, 2]", "no JSON object" },
            { description("Dune", "x", kMenu), "is not 1 to 64" },
            { description("-dune", "x", kMenu), "is not 1 to 64" },
            { description("du/ne", "x", kMenu), "is not 1 to 64" },
            { description(std::string(65, 'd'), "x", kMenu), "is not 1 to 64" },
            { description("dune", "tab\\there", kMenu), "title holds a control character" },
            { description("dune", "\xff", kMenu), "not JSON" },
            { description("dune", std::string(201, 't'), kMenu), "longer than 200 bytes" },
            { description("dune", "x", R"({"name": "shot", "title": "A"}, {"name": "shot", "title": "B"})"),
                "repeats the view \"shot\"" },
            { description("dune", "x", R"({"name": "shot"})"), "has no text \"title\"" },
            { description("dune", "x", R"("shot")"), "menuViews[0] is no object" },
            { R"({"name": "dune", "title": "x", "views": {"shot": 3}, "menuViews": []})", "is no object" },
            { R"({"name": "dune", "title": "x", "views": {}, "menuViews": []})", "no object \"views\"" },
            { R"({"name": "dune", "title": "x", "views": {"a": {}}})", "no list \"menuViews\"" },
            { R"({"name": 7, "title": "x", "views": {"a": {}}, "menuViews": []})", "no text \"name\"" },
            { std::string(kMaxSceneDescriptionBytes + 1, ' '), "larger than a description can be" },
        };
        for (const auto& c : cases) {
            auto parsed = parseSceneDescription(c.json);
            const std::string* why = std::get_if<std::string>(&parsed);
            ASSERT_TRUE(why) << c.json.substr(0, 80);
            EXPECT_NE(why->find(c.why), std::string::npos) << *why;
        }
    }

} // namespace
} // namespace vesko::content
