// The installed scenes as the wallpaper finds them: what is offered, in which order, and what is
// left out with the reason.
#include "content/installed_scenes.h"

#include "codec/lzfse.h"
#include "content/pack_store.h"
#include "util/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vesko::content {
namespace {

    // Stores `text` LZFSE-encoded under the name PackStore derives from `path`, so a test folder
    // holds packs and no plain scene.json.
    void writePack(const std::filesystem::path& folder, const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(folder);
        std::vector<std::uint8_t> stream = codec::lzfseEncode(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        // The temporary stream closes at the end of the statement, so the pack is complete on disk
        // before a test reads it.
        std::ofstream(folder / PackStore::packName(path), std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }

    // `folder` and `name` are separate so that a test can make them disagree: the pack's path is
    // built from `name`, whatever folder it lies in.
    void install(const std::filesystem::path& scenes, const std::string& folder, const std::string& name,
        const std::string& title)
    {
        // Both strings go into the JSON unescaped, so neither may hold a quote or a backslash.
        writePack(scenes / folder, name + "/scene.json",
            R"({"name": ")" + name + R"(", "title": ")" + title
                + R"(", "views": {"a": {}}, "menuViews": []})");
    }

    TEST(InstalledScenes, UsableScenesByTitleAndTheOthersLeftOutWithTheReason)
    {
        TempFolder temp("vesko-scenes-test");
        ASSERT_TRUE(temp.made());
        const std::filesystem::path scenes = temp.path();
        // "zebra" and "beta" share the title "Aurora", so the expected order shows title first,
        // then name: beta, zebra, apple.
        install(scenes, "zebra", "zebra", "Aurora");
        install(scenes, "apple", "apple", "Meadow");
        install(scenes, "beta", "beta", "Aurora");
        install(scenes, "ovix", "ovix", "Dunes again");
        // The folder gets the pack of "elsewhere/scene.json", so looking for "other/scene.json" in
        // it finds nothing.
        install(scenes, "other", "elsewhere", "Moved");
        // A folder with a leading dot is passed over silently: it appears in neither expected
        // list.
        install(scenes, ".apple.new-x1", "apple", "Half done");
        install(scenes, "Upper", "Upper", "Capital");
        writePack(scenes / "broken", "broken/scene.json", "{");
        // Read at every opening of the menu, so never more than a description can hold.
        writePack(scenes / "huge", "huge/scene.json", std::string(kMaxSceneDescriptionBytes + 1, ' '));
        std::filesystem::create_directories(scenes / "empty");
        std::ofstream(scenes / "file") << "not a folder";
        // The target is a usable scene, yet the link is reported as no folder, so links are not
        // followed.
        std::filesystem::create_symlink(scenes / "apple", scenes / "link");

        std::vector<std::string> leftOut;
        std::vector<std::string> offered;
        for (const InstalledScene& scene : installedScenes(scenes, &leftOut))
            offered.push_back(scene.description.name + " " + scene.description.title + " "
                + scene.folder.filename().string());
        EXPECT_EQ(offered,
            (std::vector<std::string> { "beta Aurora beta", "zebra Aurora zebra", "apple Meadow apple" }));
        // Sorting frees the check from the order of the reports; "Upper" comes first because a
        // quote sorts before letters.
        std::sort(leftOut.begin(), leftOut.end());
        EXPECT_EQ(leftOut,
            (std::vector<std::string> {
                "scene \"Upper\" left out: it is not 1 to 64 of a-z, 0-9 and \"-\"",
                "scene broken left out: its scene.json: it is not JSON: a syntax error at line 1, column 2",
                "scene empty left out: its scene.json pack is missing or does not decode",
                "scene file left out: it is not a folder",
                "scene huge left out: its scene.json pack is missing or does not decode",
                "scene link left out: it is not a folder",
                "scene other left out: its scene.json pack is missing or does not decode",
                "scene ovix left out: the bundled scene has that name",
            }));
        // A folder that does not exist gives an empty list, and the list of reasons may be
        // omitted.
        EXPECT_TRUE(installedScenes(scenes / "nothing-here").empty());
    }

    TEST(InstalledScenes, NoMoreThanTheLimitAreRead)
    {
        TempFolder temp("vesko-scenes-test");
        ASSERT_TRUE(temp.made());
        for (std::size_t i = 0; i < kMaxInstalledScenes + 3; ++i) {
            // Counting from 1000 keeps the names equally long, so their text order is also their
            // numeric order.
            const std::string name = "s" + std::to_string(1000 + i);
            install(temp.path(), name, name, name);
        }
        std::vector<std::string> leftOut;
        EXPECT_EQ(installedScenes(temp.path(), &leftOut).size(), kMaxInstalledScenes);
        // With the limit at 64, 67 scenes are installed and the 3 extra share one line; the
        // literal numbers must follow any change of the limit.
        EXPECT_EQ(
            leftOut, (std::vector<std::string> { "scenes after the first 64 by name left out (3 more)" }));
    }

} // namespace
} // namespace vesko::content
