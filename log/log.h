// The log file: one time-stamped line per event in the user's Logs folder, rotated once it has
// grown past 1,000,000 bytes. Writing never fails visibly; a line that cannot be written is lost.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesko {

inline constexpr std::uint64_t kLogRotationBytes = 1000000;

// The ISO 8601 internet date-time of `time` in its zone, to the second: 2026-12-31T05:37:49+01:00,
// or with "Z" for a zero offset.
std::string logTimestamp(platform::LocalTime time);

// The log's name: the display name where it is text that names a file of the Logs folder
// ("/" characters at its start aside, as they only repeat the folder's separator), else "Vesko".
std::string logName(const platform::Bundle& bundle);
// The display name when it is text that cannot name the log file; none otherwise.
std::optional<std::string> unusableLogName(const platform::Bundle& bundle);

// Appends `message` to `entry` with every line break and other control character but the tab
// escaped (\n, \r, \xHH, and \u0085, \u2028, \u2029 for the Unicode line breaks), so that it
// stays on one line.
void appendOnOneLine(std::string& entry, std::string_view message);

// Appends "TIMESTAMP MESSAGE\n" to the log file, the message on that one line. Keeps no state
// between calls: the log's name and place are worked out afresh each time.
void log(platform::Platform& platform, std::string_view message);

} // namespace vesko
