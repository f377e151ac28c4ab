#include "log/log.h"

#include "platform/value_read.h"
#include "util/path_component.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace vesko {

std::string logTimestamp(platform::LocalTime time)
{
    std::time_t local = static_cast<std::time_t>(time.secondsSinceEpoch + time.utcOffsetSeconds);
    std::tm parts {};
    gmtime_r(&local, &parts);
    char text[40];
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", parts.tm_year + 1900,
        parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    std::string stamp(text, static_cast<std::size_t>(length));
    if (time.utcOffsetSeconds == 0)
        return stamp + "Z";
    int offsetMinutes = std::abs(time.utcOffsetSeconds) / 60;
    std::snprintf(text, sizeof text, "%c%02d:%02d", time.utcOffsetSeconds < 0 ? '-' : '+', offsetMinutes / 60,
        offsetMinutes % 60);
    return stamp + text;
}

namespace {
    std::optional<std::string> displayName(const platform::Bundle& bundle)
    {
        return platform::valueAs<std::string>(bundle.infoValue("CFBundleDisplayName"));
    }

    // A name with "/" or NUL inside would lead out of the Logs folder ("../x") or into a folder
    // below it.
    bool namesALogFile(std::string_view name)
    {
        name.remove_prefix(std::min(name.find_first_not_of('/'), name.size()));
        return isPathComponent(std::string(name) + ".log");
    }
} // namespace

std::string logName(const platform::Bundle& bundle)
{
    std::optional<std::string> name = displayName(bundle);
    return name && namesALogFile(*name) ? *name : "Vesko";
}

std::optional<std::string> unusableLogName(const platform::Bundle& bundle)
{
    std::optional<std::string> name = displayName(bundle);
    if (name && !namesALogFile(*name))
        return name;
    return std::nullopt;
}

void appendOnOneLine(std::string& entry, std::string_view message)
{
    // Messages carry text from outside (a feed's version, a page's error): none may start a line
    // of its own under a time stamp it chose, by any character that a reader may take for a line
    // break: the controls, and NEXT LINE, LINE SEPARATOR and PARAGRAPH SEPARATOR.
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        const auto byte = static_cast<unsigned char>(c);
        const std::string_view rest = message.substr(i);
        if (rest.starts_with("\xc2\x85") || rest.starts_with("\xe2\x80\xa8")
            || rest.starts_with("\xe2\x80\xa9")) {
            entry += rest[0] == '\xc2' ? "\\u0085" : rest[2] == '\xa8' ? "\\u2028" : "\\u2029";
            i += rest[0] == '\xc2' ? 1 : 2;
        } else if (c == '\n') {
            entry += "\\n";
        } else if (c == '\r') {
            entry += "\\r";
        } else if ((byte < 0x20 && c != '\t') || byte == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            entry += "\\x";
            entry += kHex[byte >> 4];
            entry += kHex[byte & 0xf];
        } else {
            entry += c;
        }
    }
}

void log(platform::Platform& platform, std::string_view message)
{
    // The name is appended as text, so that a name that begins with "/" still names a file in
    // the Logs folder instead of replacing the folder.
    const std::string name = logName(platform.bundle());
    const std::string folder = platform.logsDirectory().string() + "/";
    const std::filesystem::path current = folder + name + ".log";
    const std::filesystem::path previous = folder + name + ".old.log";

    // The time stamp is taken before any rotation, so the rotating entry carries its own time.
    std::string entry = logTimestamp(platform.now());
    entry += ' ';
    appendOnOneLine(entry, message);
    entry += '\n';
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size());

    platform::FileSystem& files = platform.fileSystem();
    if (std::optional<std::uint64_t> size = files.fileSize(current); size && *size > kLogRotationBytes) {
        files.removeItem(previous);
        files.moveItem(current, previous);
    }
    if (files.appendToFile(current, bytes))
        return;
    // Only a log that is not there is written whole. One that is there but did not take the
    // entry (it opened and the write or the close failed) keeps what it holds; writing it whole
    // would replace the entire log by this one line.
    if (!files.fileSize(current))
        files.writeFile(current, bytes);
}

} // namespace vesko
