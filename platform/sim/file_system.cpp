/*
 * Carries out the log writer's operations on real files and traces them with their outcome. After
 * a successful write or append, the bytes also pass through written(), which picks out files of
 * the Logs folder and records their lines without the leading time stamp. Failed writes leave a
 * trace of the call but no "log" lines.
 */
#include "platform/sim/file_system.h"

#include "util/posix_file.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vesko::platform::sim {

namespace {

    bool isDigits(std::string_view text, std::size_t at, std::size_t count)
    {
        // Text that is too short is a plain no, so callers may ask about positions past the end.
        // The cast below is needed because std::isdigit is undefined for negative char values.
        if (at + count > text.size())
            return false;
        for (std::size_t i = at; i < at + count; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                return false;
        }
        return true;
    }

    // The length of "YYYY-MM-DDTHH:MM:SS" and a zone ("Z" or "+HH:MM") and the blank after it
    // at the start of `line`; 0 when it does not start so.
    std::size_t stampLength(std::string_view line)
    {
        // The size test comes before the indexing and makes positions 4 to 19 valid, including the
        // zone character read below. Digits are checked for form and not for range, so month 99
        // passes.
        const bool dateTime = isDigits(line, 0, 4) && line.size() > 19 && line[4] == '-'
            && isDigits(line, 5, 2) && line[7] == '-' && isDigits(line, 8, 2) && line[10] == 'T'
            && isDigits(line, 11, 2) && line[13] == ':' && isDigits(line, 14, 2) && line[16] == ':'
            && isDigits(line, 17, 2);
        if (!dateTime)
            return 0;
        std::size_t at = 19;
        // "Z" ends the stamp at 20 and an offset, which may also be negative, at 25. With the
        // blank the results are 21 and 26.
        if (line[at] == 'Z') {
            at += 1;
        } else if ((line[at] == '+' || line[at] == '-') && isDigits(line, at + 1, 2) && line.size() > at + 3
            && line[at + 3] == ':' && isDigits(line, at + 4, 2)) {
            at += 6;
        } else {
            return 0;
        }
        if (at >= line.size() || line[at] != ' ')
            return 0;
        return at + 1;
    }

} // namespace

std::vector<std::string> logEntryLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // `lines` is empty just for the first line. A second entry in the same write therefore
        // keeps its stamp.
        if (lines.empty())
            line.remove_prefix(stampLength(line));
        lines.emplace_back(line);
        // A final newline adds no empty line: "a\nb" and "a\nb\n" both give two lines, while
        // "a\n\nb" gives three.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

SimFileSystem::SimFileSystem(Trace& trace, std::filesystem::path home, std::filesystem::path logs)
    : m_trace(trace)
    , m_home(std::move(home))
    , m_logs(std::move(logs))
{
}

std::string SimFileSystem::shown(const std::filesystem::path& path) const
{
    const std::string text = path.string();
    const std::string home = m_home.string();
    // The slash test keeps a sibling from matching: with home "/tmp/h", "/tmp/h/x" becomes "~/x"
    // but "/tmp/hx" stays whole, as does the home folder itself.
    if (!home.empty() && text.size() > home.size() && text.compare(0, home.size(), home) == 0
        && text[home.size()] == '/')
        return "~" + text.substr(home.size());
    return text;
}

void SimFileSystem::written(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    // Takes files directly in the Logs folder, not in folders below it. The comparison is on the
    // text of the paths, so "." and ".." are resolved but links are not.
    if (path.lexically_normal().parent_path() != m_logs.lexically_normal())
        return;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (std::string& line : logEntryLines(text))
        m_trace.record("log", std::move(line));
}

std::optional<std::uint64_t> SimFileSystem::fileSize(const std::filesystem::path& path) const
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0) {
        m_trace.call("fs.fileSize", shown(path), "->", "none");
        return std::nullopt;
    }
    m_trace.call("fs.fileSize", shown(path), "->", status.st_size);
    return static_cast<std::uint64_t>(status.st_size);
}

bool SimFileSystem::removeItem(const std::filesystem::path& path)
{
    std::error_code error;
    // remove_all gives 0 when nothing was there, which counts as not removed. On an error it gives
    // the largest value of its type, so the count alone would look like success.
    const bool removed = std::filesystem::remove_all(path, error) > 0 && !error;
    m_trace.call("fs.removeItem", shown(path), "->", okOrFailed(removed));
    return removed;
}

bool SimFileSystem::moveItem(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    bool moved = false;
    // A rename would replace an existing file, so a taken target is refused. symlink_status does
    // not follow links, so a dangling link at the target counts as taken too.
    if (!std::filesystem::exists(std::filesystem::symlink_status(to, error))) {
        std::filesystem::rename(from, to, error);
        moved = !error;
    }
    m_trace.call("fs.moveItem", shown(from), shown(to), "->", okOrFailed(moved));
    return moved;
}

bool SimFileSystem::appendToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    // Unlike writeFile(), this does not pass O_CREAT.
    const bool appended = writeRegularFileWhole(path, O_APPEND, bytes);
    m_trace.call("fs.appendToFile", shown(path), bytes.size(), "->", okOrFailed(appended));
    // Recorded after the call's own trace line, so "log" lines follow the operation that wrote
    // them.
    if (appended)
        written(path, bytes);
    return appended;
}

bool SimFileSystem::writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    const bool wrote = writeRegularFileWhole(path, O_CREAT | O_TRUNC, bytes);
    m_trace.call("fs.writeFile", shown(path), bytes.size(), "->", okOrFailed(wrote));
    if (wrote)
        written(path, bytes);
    return wrote;
}

} // namespace vesko::platform::sim
