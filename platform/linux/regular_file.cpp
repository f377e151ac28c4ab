/*
 * Reads a whole file under a size limit through readWholeFile and turns its failure details into
 * the four problems callers can tell apart. describe then gives the fixed wording for a problem.
 */
#include "platform/linux/regular_file.h"

#include "util/posix_file.h"

#include <optional>
#include <utility>

namespace vesko::platform::os {

const char* describe(FileProblem problem)
{
    switch (problem) {
    case FileProblem::missing:
        return "missing";
    case FileProblem::notRegular:
        return "not a regular file";
    case FileProblem::tooLarge:
        return "too large";
    case FileProblem::unreadable:
        return "unreadable";
    }
    // Reached just for a value outside the four enumerators, which a cast could produce.
    return "unreadable";
}

std::variant<std::string, FileProblem> readRegularFile(const std::filesystem::path& file, std::size_t limit)
{
    FileReadFailure failure;
    if (std::optional<std::string> content = readWholeFile<std::string>(file, limit, &failure))
        return std::move(*content);
    // Asked before the switch, since a missing file has no case of its own there and would
    // otherwise end up as unreadable.
    if (failure.missing())
        return FileProblem::missing;
    switch (failure.kind) {
    case FileReadFailure::Kind::notRegularFile:
        return FileProblem::notRegular;
    case FileReadFailure::Kind::tooLarge:
        return FileProblem::tooLarge;
    default:
        return FileProblem::unreadable;
    }
}

} // namespace vesko::platform::os
