#pragma once

#include <filesystem>
#include <vector>

#include "platform/handles.h"
#include "support/result.h"

namespace fenk::platform {

// The names of a folder's entries in the order the file system returns them, "." and
// ".." left out, each name's bytes as they are. The folder itself is opened without
// following a link in its last component (a link there fails with ELOOP, code 1921).
// Fails with the operating-system error of the open or of a read of the listing.
Result<std::vector<std::filesystem::path>> list_folder(std::filesystem::path const& folder);

// The same for an open folder; its listing position moves to the end.
Result<std::vector<std::filesystem::path>> list_folder(FolderHandle const& folder);

// Opens the folder `name` inside `parent` for listing, without following a link (a
// link fails with ELOOP, a file with ENOTDIR).
Result<FolderHandle> open_folder_for_listing(FolderHandle const& parent, std::filesystem::path const& name);
// The same for a path; links on the way are followed, a link at its end is not.
Result<FolderHandle> open_folder_for_listing(std::filesystem::path const& folder);

} // namespace fenk::platform
