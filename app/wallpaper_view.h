// The page view that fills the wallpaper window, and the script that carries frame rates to it.
#pragma once

#include "app/scenes.h"
#include "platform/platform.h"

#include <memory>
#include <string>
#include <string_view>

namespace vesko {

// Injected at the start of every main-frame document. It holds the wanted rate (30 until told
// otherwise) and hands it to the page's window.nimbrelRate once the page defines it, calling it
// only when the rate changes.
extern const std::string_view kRateScript;

// The page script that tells the page its camera view, the name kept a string within it
// whatever characters it holds.
std::string viewScript(std::string_view view);

// What is shown: the bundle's own scene, or content the user brought (an installed scene, a web
// page), which nobody wrote for the wallpaper.
enum class Content {
    bundled,
    users,
};

// A new web view for `frame` (in the window's content coordinates) whose private scheme is
// served by `handler`, with the rate script and autoplaying media. Content of the user's may use
// WebGL wherever it can be drawn, in software too, and a page of it without a background of its
// own is drawn on white, as a browser draws it; the bundled scene keeps its 2D canvas unless a
// GPU draws WebGL.
std::shared_ptr<platform::WebView> makeWallpaperView(platform::Platform& platform, platform::Rect frame,
    std::shared_ptr<platform::SchemeHandler> handler, Content content = Content::bundled,
    std::string storage = {});

// A new web view for a web page from outside: its own context and storage, no private scheme,
// and the same rate script, so a page that defines window.nimbrelRate is told the rate too; it
// is the user's content.
std::shared_ptr<platform::WebView> makePageView(
    platform::Platform& platform, platform::Rect frame, std::string storage);

// Where a scene keeps its cookies and storage: the bundled scene in the default place, an
// installed scene in one of its own by its name, a web page in one of its own by its address.
// Every scene is served from the same origin, so nothing else would keep them apart.
std::string storageOf(const app::WallpaperScene& scene);

} // namespace vesko
