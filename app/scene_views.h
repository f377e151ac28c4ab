// The camera views that the bundle declares for its scene, as the status menu offers them.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vesko::app {

// The information key under which the bundle lists its scene's views, in the scene's order: a
// list of dictionaries, each with the view's "name" (text) and its menu "title" (text).
inline constexpr const char* kSceneViewsKey = "VeskoSceneViews";

// Bounds that keep a hand-made or damaged list from making a menu nobody can use.
inline constexpr std::size_t kMaxSceneViews = 32;
inline constexpr std::size_t kMaxViewNameBytes = 128;
inline constexpr std::size_t kMaxViewTitleCharacters = 64;

struct SceneView {
    std::string name; // what the page is told and the "wallpaperView" default holds
    std::string title; // the menu entry's title
    bool operator==(const SceneView&) const = default;
};

// The declared views that the menu offers, in the declared order; none without a list.
//
// A view is left out when its name is not text, is empty, is not UTF-8, is longer than
// kMaxViewNameBytes, holds a control character or a line or paragraph separator (the name goes
// into the log, one line per entry), or repeats the name of a view kept before it; only the
// first kMaxSceneViews views that are kept count. A name may hold quotes, backslashes and
// blanks: the page script and the entry URL escape it.
//
// The title is the declared one with every control character and line or paragraph separator
// turned into a blank; the name stands in when the title is absent, not text, not UTF-8 or blank.
// A title longer than kMaxViewTitleCharacters is cut to one character less and ends in "…".
//
// Each view left out, and why, is added to `leftOut` where given, a line for the log each.
std::vector<SceneView> sceneViews(const std::optional<std::vector<platform::InfoRecord>>& records,
    std::vector<std::string>* leftOut = nullptr);

} // namespace vesko::app
