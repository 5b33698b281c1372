#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "ipc/app.h"
#include "support/result.h"

namespace fenk::shell {

// The application-data directory: the user's data folder joined with the
// application identifier (or the directory the configuration names). Not created.
// Fails with "unknown path" when the user's data folder cannot be determined.
Result<std::filesystem::path> app_data_directory(App const& app);

// The path of `name` inside the application-data directory, creating the directory
// (open to its owner only) and its parents first. Fails with "unknown path", or with the system's error in
// the form "{} (os error {})" when the directory cannot be created.
std::expected<std::filesystem::path, std::string> app_data_file(App const& app, std::string_view name);

} // namespace fenk::shell
