/*
 * Takes path texts apart and puts them together for a retry, and checks that a source can still be
 * copied. The text functions work on the characters alone and touch no file, so a folder's text
 * stays as it was written apart from trailing separators. The two source checks do ask the file
 * system, and they turn its failures into messages for the user.
 */
#include "records/retry_paths.h"

#include <fmt/format.h>

#include "platform/file_identity.h"
#include "platform/paths.h"
#include "records/receipt_rules.h"
#include "records/source_identity.h"

namespace fenk::records {
namespace {

constexpr char separator = '/';

std::string_view without_trailing_separators(std::string_view text)
{
    while (!text.empty() && text.back() == separator)
        text.remove_suffix(1);
    return text;
}

} // namespace

std::expected<std::vector<std::string>, ActionError> split_relative_output_path(std::string_view relative)
{
    if (!is_safe_relative_path(relative))
        return std::unexpected(unavailable("This receipt has an unsafe file path and cannot be retried."));
    std::vector<std::string> parts;
    // The safety check above rules out empty parts, so each pass adds a real name. For "a/b.txt"
    // the first pass takes "a" and moves start to 2; the second finds no separator and takes the
    // rest.
    for (std::size_t start = 0;;) {
        auto const end = relative.find('/', start);
        parts.emplace_back(relative.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

std::string path_file_name(std::string_view path)
{
    auto const trimmed = without_trailing_separators(path);
    if (trimmed.empty())
        return std::string(path);
    auto const last = trimmed.rfind(separator);
    return std::string(last == std::string_view::npos ? trimmed : trimmed.substr(last + 1));
}

std::string join_path_parts(std::string_view folder, std::vector<std::string> const& parts)
{
    // The root folder "/" becomes an empty text here, so joining it with "a" gives "/a" and not
    // "//a".
    std::string joined(without_trailing_separators(folder));
    for (auto const& part : parts) {
        joined += separator;
        joined += part;
    }
    return joined;
}

std::optional<std::string> parent_path_text(std::string_view path)
{
    auto const trimmed = without_trailing_separators(path);
    auto const last = trimmed.rfind(separator);
    // An empty result and no result differ: "/photos" gives "", which join_path_parts turns back
    // into a path under the root, while "photos" and "/" give none.
    if (last == std::string_view::npos)
        return std::nullopt;
    return std::string(trimmed.substr(0, last));
}

std::expected<void, ActionError> check_retry_source(std::string const& source)
{
    // A NUL byte would cut the path short at the system call: such a text names nothing.
    Result<platform::FileFacts> facts = std::unexpected(Error::custom(ErrorKind::InvalidInput, "NUL in a path"));
    if (source.find('\0') == std::string::npos)
        facts = platform::facts_of_path(platform::path_from_text(source), platform::Links::Follow);
    if (!facts)
        return std::unexpected(
            unavailable(fmt::format("{} is no longer there. It may have been moved, renamed or deleted.", source)));
    // Links were followed, so a link to a regular file passes and a link to a folder does not.
    if (facts->kind != platform::EntryKind::RegularFile)
        return std::unexpected(unavailable(fmt::format("{} is no longer a file, so it was not retried.", source)));
    return {};
}

std::expected<SourceIdentity, ActionError> capture_retry_source(std::string const& source)
{
    // The planner calls check_retry_source first, so a missing file or a folder gets its more
    // exact message before this general one can apply.
    auto identity = capture_source_identity(platform::path_from_text(source));
    if (!identity)
        return std::unexpected(unavailable(fmt::format("{} can't be read, so it was not retried.", source)));
    return std::move(*identity);
}

} // namespace fenk::records
