/*
 * Finds the application's data folder and hands out paths in it. app_data_file asks
 * app_data_directory for the folder, creates it, then joins the name, and turns a failure of
 * either step into text.
 */
#include "shell/app_data.h"

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/paths.h"

namespace fenk::shell {

Result<std::filesystem::path> app_data_directory(App const& app)
{
    // Used as given, without the identifier added.
    if (app.config().data_directory)
        return *app.config().data_directory;
    auto const base = TRY(platform::user_data_folder());
    return base / app.config().identifier;
}

std::expected<std::filesystem::path, std::string> app_data_file(App const& app, std::string_view name)
{
    auto const directory = app_data_directory(app);
    if (!directory)
        return std::unexpected(directory.error().message());
    if (auto const made = platform::create_directories(*directory, platform::private_folder_mode); !made) {
        // The system's own words ("File exists") do not say which entry is in the way.
        if (made.error().kind() == ErrorKind::AlreadyExists)
            return std::unexpected(made.error()
                                       .with_prefix(fmt::format("{} is a file, where Fenk keeps its data folder: ",
                                           platform::path_text(*directory)))
                                       .message());
        return std::unexpected(made.error().message());
    }
    // Only the folder has been made by now; the file itself is neither created nor checked.
    return *directory / std::string(name);
}

} // namespace fenk::shell
