#pragma once

#include <filesystem>
#include <vector>

#include "support/result.h"

namespace fenk::platform {

// The names of a folder's entries in the order the file system returns them, "." and
// ".." left out, each name's bytes as they are. The folder itself is opened without
// following a link in its last component (a link there fails with ELOOP, code 1921).
// Fails with the operating-system error of the open or of a read of the listing.
Result<std::vector<std::filesystem::path>> list_folder(std::filesystem::path const& folder);

} // namespace fenk::platform
