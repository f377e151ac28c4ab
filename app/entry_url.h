// The URL of the scene's entry page, with which the wallpaper's web view is loaded.
#pragma once

#include <string>
#include <string_view>

namespace vesko::app {

// nimbrel://app/SCENE/index.html?app=1&view=VIEW, with VIEW percent-encoded as a query value
// ("wide shot" becomes wide%20shot, "&" and "=" become %26 and %3D). Any view name gives a URL;
// SCENE is a scene's name (content::isSceneName), the bundle's own by default.
std::string wallpaperEntryURL(std::string_view view = "shot", std::string_view scene = "ovix");

} // namespace vesko::app
