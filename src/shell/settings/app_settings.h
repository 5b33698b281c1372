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

// Sends files of one extension to one folder. Neither field is checked or normalised
// here: the front end applies the rules.
struct RoutingRule {
    std::string extension;
    std::string destination;

    bool operator==(RoutingRule const&) const = default;
};

// The user's preferences, in the key order of settings.json. The member defaults are
// both the default record and the values of optional keys a file leaves out.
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

// What every reader gets when settings.json is absent or cannot be read or parsed.
AppSettings default_settings();

// The reading rules, applied to a parsed value (the save command's argument, whose
// repeated keys the command layer has already reduced to their last occurrence).
// Fails with a description that names the offending key or type.
std::expected<AppSettings, std::string> settings_from_json(Json const& value);

// The reading rules applied to the file's text: also refuses a byte order mark, a key
// given twice in the record or in a routing rule, and anything after the value.
std::expected<AppSettings, std::string> parse_settings_text(std::string_view text);

// Whether `text` is one of the floating F's materials: "glass", "spatial", "titanium".
bool is_f_material(std::string_view text);

// The stored text of `fTheme`: a material as it stands, any other value "titanium".
std::string parse_f_theme(Json const& value);

// The record as a JSON object with its fourteen keys in order.
Json settings_to_json(AppSettings const& settings);

// The bytes of settings.json: two-space indentation, no line break at the end.
std::string settings_json_pretty(AppSettings const& settings);

inline constexpr std::string_view settings_file_name = "settings.json";

// A settings.json past this size does not read; the record is a few hundred bytes.
inline constexpr std::uint64_t settings_read_limit = 1024 * 1024;

// `directory`/settings.json.
std::filesystem::path settings_file_path(std::filesystem::path const& directory);

// The file's content as UTF-8 text, read as a stored file (no link, no FIFO, at most
// settings_read_limit bytes); bytes that are not UTF-8 fail the read.
Result<std::string> read_settings_text(std::filesystem::path const& path);

// The record of the file at `path`, or the default record on any failure.
AppSettings read_settings_file(std::filesystem::path const& path);

// The record of settings.json in the application-data directory, or the default
// record. Never fails; takes no lock.
AppSettings load_settings(App const& app);

// Replaces the file at `path` with the record in its file form, whole: readers see
// the old file or the new one, and a failure leaves the old file as it was.
Result<void> write_settings_file(std::filesystem::path const& path, AppSettings const& settings);

// The record a writer that changes single keys starts from: the file's record, or the
// default record when the file is absent or its content cannot be read as settings.
// Content that cannot be read is first kept beside the file as
// "settings.json.unreadable-{ms}", so that the rewrite loses nothing. Fails with the
// system's error when the file cannot be read at all, or the copy cannot be made.
Result<AppSettings> read_settings_for_rewrite(std::filesystem::path const& path);

// Held by the writers of settings.json. Taken before the diagnostics log's lock,
// never after it.
std::mutex& settings_file_lock();

// get_settings, save_settings and set_f_theme.
void register_settings_commands(CommandTable& table);

} // namespace fenk::shell

namespace fenk {

template <> struct JsonDecoder<shell::AppSettings> {
    static std::expected<shell::AppSettings, std::string> decode(Json const& value)
    {
        return shell::settings_from_json(value);
    }
};

} // namespace fenk
