// A web address as WebKit takes it. WebKitGTK reads the text of a request's URI as Latin-1, so an
// address written with other characters (a path or a query in the user's language, a host of
// its own script) would reach the server mangled: it is given in ASCII instead, as a browser
// sends it, the host in its IDNA form and every other byte past ASCII percent-encoded.
#pragma once

#include <string>
#include <string_view>

namespace vesko::platform::gtk {

// `address` unchanged when it is ASCII already, or when its host cannot be written in ASCII.
std::string asciiAddress(std::string_view address);

} // namespace vesko::platform::gtk
