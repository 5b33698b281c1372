// settings.json on disk: where it lies, how it is read and how it is replaced.

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/process.h"
#include "platform/stored_file.h"
#include "shell/app_data.h"
#include "shell/settings/app_settings.h"
#include "support/path_bytes.h"
#include "support/text.h"

namespace fenk::shell {

std::filesystem::path settings_file_path(std::filesystem::path const& directory)
{
    return directory / std::string(settings_file_name);
}

Result<std::string> read_settings_text(std::filesystem::path const& path)
{
    auto text = TRY(platform::read_stored_file(path, settings_read_limit));
    if (!is_valid_utf8(text))
        return std::unexpected(Error::custom(ErrorKind::InvalidData, "stream did not contain valid UTF-8"));
    return text;
}

AppSettings read_settings_file(std::filesystem::path const& path)
{
    auto const text = read_settings_text(path);
    if (!text)
        return default_settings();
    auto parsed = parse_settings_text(*text);
    return parsed ? std::move(*parsed) : default_settings();
}

AppSettings load_settings(App const& app)
{
    auto const path = app_data_file(app, settings_file_name);
    if (!path)
        return default_settings();
    return read_settings_file(*path);
}

Result<void> write_settings_file(std::filesystem::path const& path, AppSettings const& settings)
{
    // A file past the read limit would read as the defaults, and no later save could
    // start from it: such a record is refused and the old file kept.
    auto const text = settings_json_pretty(settings);
    if (text.size() > settings_read_limit)
        return std::unexpected(Error::custom(ErrorKind::InvalidInput,
            fmt::format("These settings are too large to save: {} holds at most {} bytes.", settings_file_name,
                settings_read_limit)));
    // Through a sibling file renamed over the old one: a reader never meets a
    // half-written file, and a full disk leaves the old settings whole.
    return platform::replace_file_atomically(path, text);
}

Result<AppSettings> read_settings_for_rewrite(std::filesystem::path const& path)
{
    auto const bytes = platform::read_stored_file(path, settings_read_limit);
    if (!bytes) {
        if (bytes.error().kind() == ErrorKind::NotFound)
            return default_settings();
        // What cannot be read cannot be kept either, so it is not overwritten.
        return std::unexpected(bytes.error());
    }
    if (is_valid_utf8(*bytes)) {
        if (auto parsed = parse_settings_text(*bytes))
            return std::move(*parsed);
    }
    // The user may still want what the file held (a hand edit gone wrong): keep it.
    auto const kept
        = path.parent_path() / fmt::format("{}.unreadable-{}", path_bytes(path.filename()), platform::unix_time_ms());
    TRY(platform::replace_file_atomically(kept, *bytes));
    return default_settings();
}

std::mutex& settings_file_lock()
{
    static std::mutex lock;
    return lock;
}

} // namespace fenk::shell
