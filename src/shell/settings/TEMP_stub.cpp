// Temporary stand-in until the settings store lands; delete when it does.
#include "shell/settings/app_settings.h"
#include "ipc/dispatcher.h"
namespace fenk::shell {
AppSettings default_settings() { return {}; }
// Fails for every value without looking at it, so decoding AppSettings through its JsonDecoder
// fails as well.
std::expected<AppSettings, std::string> settings_from_json(Json const&) { return std::unexpected("not built"); }
std::expected<AppSettings, std::string> parse_settings_text(std::string_view) { return std::unexpected("not built"); }
std::filesystem::path settings_file_path(std::filesystem::path const& directory) { return directory / "settings.json"; }
Result<std::string> read_settings_text(std::filesystem::path const&) { return std::unexpected(Error::custom(ErrorKind::Other, "not built")); }
// Leaves the table untouched, so this function registers nothing for get_settings, save_settings
// or set_f_theme.
void register_settings_commands(CommandTable&) {}
}
