// What renders OpenGL on this display: a GPU, or a software rasterizer standing in for one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesko::platform::gtk {

// The GL_RENDERER string of a GL context made on the default display; none when no context
// can be made there.
std::optional<std::string> glRendererName();

// Whether `renderer` names Mesa's software rasterizers (llvmpipe, softpipe, swrast).
bool isSoftwareRenderer(std::string_view renderer);

} // namespace vesko::platform::gtk
