// Any bytes as an Info.plist give a dictionary or a reason, never a crash or an abort inside
// libplist; and no key or text value that comes out holds a NUL character, at the top level or in
// the records of its lists.

#include "platform/linux/info_plist.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <variant>

using namespace vesko::platform;

namespace {

void checkEntries(const std::map<std::string, Value>& entries)
{
    for (const auto& [key, value] : entries) {
        if (key.find('\0') != std::string::npos)
            std::abort();
        if (const std::string* text = std::get_if<std::string>(&value);
            text && text->find('\0') != std::string::npos)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    os::InfoLists lists;
    std::variant<os::InfoDictionary, std::string> info
        = os::parseInfoPlist(std::string(reinterpret_cast<const char*>(data), size), &lists);
    if (const std::string* problem = std::get_if<std::string>(&info)) {
        if (*problem != "malformed")
            std::abort();
        return 0;
    }
    checkEntries(std::get<os::InfoDictionary>(info));
    for (const auto& [key, records] : lists) {
        if (key.find('\0') != std::string::npos || records.size() > os::kMaxInfoListElements)
            std::abort();
        for (const InfoRecord& record : records)
            checkEntries(record);
    }
    return 0;
}
