// Any bytes as an Info.plist give a dictionary or a reason, never a crash or an abort inside
// libplist; and no key or text value that comes out holds a NUL character.

#include "platform/gtk/info_plist.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>

using namespace vesko::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::variant<gtk::InfoDictionary, std::string> info
        = gtk::parseInfoPlist(std::string(reinterpret_cast<const char*>(data), size));
    if (const std::string* problem = std::get_if<std::string>(&info)) {
        if (*problem != "malformed")
            std::abort();
        return 0;
    }
    for (const auto& [key, value] : std::get<gtk::InfoDictionary>(info)) {
        if (key.find('\0') != std::string::npos)
            std::abort();
        if (const std::string* text = std::get_if<std::string>(&value);
            text && text->find('\0') != std::string::npos)
            std::abort();
    }
    return 0;
}
