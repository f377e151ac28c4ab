// A scene's description, scene.json, as a scene folder carries it: the scene's name (which names
// its pack folder and the first component of every path it serves), its title for the menu,
// its camera views, the views the menu offers, in order, and its entry: the scene's own
// index.html, or a web page that is shown in its place. Read from outside (a folder the
// user installs, a pack folder in the data folder), so every value is checked.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesko::content {

// The largest description that is read.
inline constexpr std::size_t kMaxSceneDescriptionBytes = 1 << 20;

struct SceneMenuView {
    std::string name; // a key of the description's "views"
    std::string title;
    bool operator==(const SceneMenuView&) const = default;
};

struct SceneDescription {
    std::string name; // 1 to 64 of a-z, 0-9 and "-", not starting with "-"
    std::string title; // 1 to 200 bytes of UTF-8 without control characters
    std::vector<SceneMenuView> menuViews;
    // "entry" as a web address: an absolute http or https URL with a host, of at most
    // kMaxPageAddressBytes, without blanks or control characters. None when the scene is its own
    // index.html ("entry" absent or "index.html").
    std::optional<std::string> page;
};

inline constexpr std::size_t kMaxPageAddressBytes = 2048;

// Whether `name` can name a scene (see SceneDescription::name).
bool isSceneName(std::string_view name);

// Why `address` cannot be shown as a web page (see SceneDescription::page); none when it can.
std::optional<std::string> pageAddressProblem(std::string_view address);

// The description in `json`, or why it is none: not JSON (with the line and column where it
// stops being JSON), no object, or a field that is missing or not as above ("views" an object of
// objects, "menuViews" a list of distinct views, each with a name from "views" and a title like
// the scene's; content without a camera leaves both out or empty).
std::variant<SceneDescription, std::string> parseSceneDescription(std::string_view json);

} // namespace vesko::content
