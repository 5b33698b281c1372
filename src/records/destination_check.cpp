/*
 * Tests a folder text in stages, from the text alone to the file system, and stops at the first
 * that fails. Each failure is a missing_destination error with a sentence that can be shown as it
 * stands.
 */
#include "records/destination_check.h"

#include <fmt/format.h>

#include "platform/file_identity.h"
#include "platform/paths.h"
#include "support/text.h"

namespace fenk::records {

bool is_absolute_path_text(std::string_view text)
{
    // A NUL byte would cut the path short at the system call and name another file.
    return text.find('\0') == std::string_view::npos && platform::path_from_text(text).is_absolute();
}

std::expected<std::string, ActionError> check_destination_folder(std::string_view folder)
{
    std::string const trimmed(trim_white_space(folder));
    // Text of white space alone trims to empty and is refused here, as is a relative path such as
    // out/copies, before any disk access.
    if (trimmed.empty() || !is_absolute_path_text(trimmed))
        return std::unexpected(missing_destination(std::string(no_usable_destination_text)));
    auto const facts = platform::facts_of_path(platform::path_from_text(trimmed), platform::Links::Follow);
    if (!facts)
        return std::unexpected(missing_destination(fmt::format(
            "{} can't be reached. It may have been moved, renamed or disconnected. Choose another destination.",
            trimmed)));
    if (facts->kind != platform::EntryKind::Directory)
        return std::unexpected(
            missing_destination(fmt::format("{} is not a folder. Choose another destination.", trimmed)));
    return trimmed;
}

} // namespace fenk::records
