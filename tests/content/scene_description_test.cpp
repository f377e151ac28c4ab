// A scene's description as a scene folder carries it: what is read from it, and what is refused.
#include "content/scene_description.h"

#include <gtest/gtest.h>

#include <optional>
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
            { R"({"name": "dune", "title": "x", "views": [], "menuViews": []})", "\"views\" is no object" },
            { R"({"name": "dune", "title": "x", "views": {"a": {}}, "menuViews": {}})",
                "\"menuViews\" is no list" },
            { R"({"name": "dune", "title": "x", "menuViews": [{"name": "a", "title": "A"}]})",
                "names the view \"a\", which \"views\" does not hold" },
            { "{\"name\": \"dune\",\n  \"title\": \"x\",,\n}", "a syntax error at line 2, column 16" },
            { "{\"name\": \"dune\"", "a syntax error at line 1, column 16" },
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

    TEST(SceneDescription, ContentWithoutACameraLeavesTheViewsOutOrEmpty)
    {
        for (const char* json : { R"({"name": "spin", "title": "Spinners"})",
                 R"({"name": "spin", "title": "Spinners", "views": {}, "menuViews": []})",
                 R"({"name": "spin", "title": "Spinners", "views": {"a": {}}})" }) {
            auto parsed = parseSceneDescription(json);
            const SceneDescription* read = std::get_if<SceneDescription>(&parsed);
            ASSERT_TRUE(read) << json << ": " << std::get<std::string>(parsed);
            EXPECT_TRUE(read->menuViews.empty());
        }
    }

    TEST(SceneDescription, AnEntryIsTheScenesOwnPageOrAWebAddress)
    {
        auto withEntry = [](const std::string& entry) {
            return R"({"name": "clock", "title": "Clock", "views": {"a": {}}, "menuViews": [], "entry": )"
                + entry + "}";
        };
        const struct {
            std::string entry;
            std::optional<std::string> page; // what is read, when it can be
            const char* why; // else why not
        } cases[] = {
            { R"("index.html")", std::nullopt, nullptr },
            { R"("https://example.org/clock?tz=UTC#big")", "https://example.org/clock?tz=UTC#big", nullptr },
            { R"("HTTP://127.0.0.1:8080/")", "HTTP://127.0.0.1:8080/", nullptr },
            { R"("other.html")", std::nullopt, "neither index.html nor an http or https address" },
            { R"("file:///etc/passwd")", std::nullopt, "neither index.html nor an http or https address" },
            { R"("nimbrel://app/ovix/index.html")", std::nullopt, "neither index.html nor" },
            { R"j("javascript:alert(1)")j", std::nullopt, "neither index.html nor" },
            { R"("https:///path")", std::nullopt, "names no host" },
            { R"("https://user:secret@example.org/")", std::nullopt, "holds a user name" },
            { R"("https://example.org/a b")", std::nullopt, "holds a blank or a control character" },
            { R"("https://example.org/\n")", std::nullopt, "holds a blank or a control character" },
            { "\"https://example.org/" + std::string(kMaxPageAddressBytes, 'a') + "\"", std::nullopt,
                "longer than" },
            { "7", std::nullopt, "\"entry\" is not text" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.entry.substr(0, 60));
            auto parsed = parseSceneDescription(withEntry(c.entry));
            if (c.why) {
                const std::string* why = std::get_if<std::string>(&parsed);
                ASSERT_TRUE(why);
                EXPECT_NE(why->find(c.why), std::string::npos) << *why;
                continue;
            }
            const SceneDescription* read = std::get_if<SceneDescription>(&parsed);
            ASSERT_TRUE(read) << std::get<std::string>(parsed);
            EXPECT_EQ(read->page, c.page);
        }
    }

} // namespace
} // namespace vesko::content
