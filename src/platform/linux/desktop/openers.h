#pragma once

#include <filesystem>
#include <string>

#include "support/result.h"

namespace fenk::desktop {

// Opens a folder with the user's default file manager, after checking that it is
// one; never through a shell.
Result<void> open_folder_with_default(std::filesystem::path const& folder);

// Opens an https page with the user's default browser; any other address is refused.
Result<void> open_https_with_default(std::string const& address);

} // namespace fenk::desktop
