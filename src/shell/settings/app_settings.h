#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/app.h"
#include "ipc/json_decode.h"
#include "support/json.h"
#include "support/result.h"

namespace fenk {
class CommandTable;
}

namespace fenk::shell {

struct RoutingRule {
    std::string extension;
    std::string destination;

    bool operator==(RoutingRule const&) const = default;
};

// The user's preferences, in the key order of settings.json. The defaults here are
// the record every reader gets when the file is absent or unreadable.
struct AppSettings {
    std::string conflict_strategy { "prompt" };
    std::uint32_t speed_cap_mbps { 0 };
    bool auto_sanitize { false };
    bool run_on_startup { false };
    bool notification_sounds { true };
    bool keep_awake { false };
    std::string completion_action { "nothing" };
    bool pre_allocate { false };
    bool context_menu_enabled { false };
    bool global_hotkey_enabled { false };
    std::vector<std::string> pinned_destinations;
    std::vector<RoutingRule> routing_rules;
    std::string f_theme { "titanium" };
    bool floating_f_enabled { false };

    bool operator==(AppSettings const&) const = default;
};

AppSettings default_settings();

// The reading rules, applied to a parsed value (the save command's argument).
// Fails with a description that names the offending key or type.
std::expected<AppSettings, std::string> settings_from_json(Json const& value);

// The reading rules applied to the file's text: also refuses a byte order mark,
// a key given twice and anything after the value.
std::expected<AppSettings, std::string> parse_settings_text(std::string_view text);

// The stored text of `fTheme`: "glass", "spatial" or "titanium" as they stand, any
// other value "titanium".
std::string parse_f_theme(Json const& value);

// The record as a JSON object with its fourteen keys in order.
Json settings_to_json(AppSettings const& settings);

// The bytes of settings.json: two-space indentation, no line break at the end.
std::string settings_json_pretty(AppSettings const& settings);

// `directory`/settings.json.
std::filesystem::path settings_file_path(std::filesystem::path const& directory);

// The file's content as UTF-8 text; bytes that are not UTF-8 fail the read.
Result<std::string> read_settings_text(std::filesystem::path const& path);

// The record of the file at `path`, or the default record on any failure.
AppSettings read_settings_file(std::filesystem::path const& path);

// The record of settings.json in the application-data directory, or the default
// record. Never fails; takes no lock.
AppSettings load_settings(App const& app);

// Held by the writers of settings.json. Taken before the diagnostics log's lock,
// never after it.
std::mutex& settings_file_lock();

// get_settings, save_settings and set_f_theme.
void register_settings_commands(CommandTable& table);

} // namespace fenk::shell

namespace fenk {

template<>
struct JsonDecoder<shell::AppSettings> {
    static std::expected<shell::AppSettings, std::string> decode(Json const& value)
    {
        return shell::settings_from_json(value);
    }
};

} // namespace fenk
