// The reading rules of AppSettings, alike for settings.json and for the record that
// save_settings receives. Failures are worded as the JSON reader's usual messages.

#include <array>
#include <limits>

#include <fmt/format.h>

#include "ipc/json_decode.h"
#include "shell/settings/app_settings.h"
#include "shell/settings/settings_document.h"
#include "support/json_value.h"

namespace fenk::shell {
namespace {

template<typename T>
using Read = std::expected<T, std::string>;

constexpr std::string_view record_name = "struct AppSettings";
constexpr std::string_view rule_name = "struct RoutingRule";
constexpr std::string_view fallback_material = "titanium";

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }
std::string repeated_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }
std::string too_short(std::size_t length, std::string_view name, std::size_t fields)
{
    return fmt::format("invalid length {}, expected {} with {} elements", length, name, fields);
}
std::string too_long(std::size_t length) { return fmt::format("invalid length {}, expected fewer elements in array", length); }

// Reads values below one parsed document. Without a document (a value the command
// layer parsed) no key can be repeated any more.
class Reader {
public:
    explicit Reader(SettingsDocument const* document)
        : m_document(document)
    {
    }

    Read<AppSettings> record(Json const& value) const;

private:
    bool is_repeated(std::string const& object_pointer, std::string const& key) const
    {
        return m_document && m_document->is_repeated(object_pointer, key);
    }

    Read<void> field(std::size_t index, Json const& value, std::string const& pointer, AppSettings& settings) const;
    Read<RoutingRule> routing_rule(Json const& value, std::string const& pointer) const;
    Read<std::vector<RoutingRule>> routing_rules(Json const& value, std::string const& pointer) const;

    SettingsDocument const* m_document;
};

Read<std::string> text(Json const& value)
{
    if (!value.is_string())
        return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

Read<bool> boolean(Json const& value)
{
    if (!value.is_boolean())
        return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

// Only a plain JSON integer in range: "10.0" and "1e2" are floats to the parser, and
// "-0" is the one signed integer it makes that is not below zero.
Read<std::uint32_t> unsigned_32(Json const& value)
{
    constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
    if (value.is_number_unsigned()) {
        auto const number = value.get<std::uint64_t>();
        if (number > largest)
            return std::unexpected(invalid_value(value, "u32"));
        return static_cast<std::uint32_t>(number);
    }
    if (value.is_number_integer()) {
        auto const number = value.get<std::int64_t>();
        if (number == 0)
            return std::unexpected("invalid value: integer `-0`, expected u32");
        if (number < 0 || static_cast<std::uint64_t>(number) > largest)
            return std::unexpected(invalid_value(value, "u32"));
        return static_cast<std::uint32_t>(number); // built in code, never parsed
    }
    return std::unexpected(invalid_type(value, "u32"));
}

Read<std::vector<std::string>> texts(Json const& value)
{
    if (!value.is_array())
        return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<std::string> items;
    items.reserve(value.size());
    for (auto const& element : value)
        items.push_back(TRY(text(element)));
    return items;
}

struct FieldSpec {
    std::string_view key;
    bool required;
};

// The record's keys in their order; the first five are required.
constexpr std::array<FieldSpec, 14> fields { {
    { "conflictStrategy", true },
    { "speedCapMbps", true },
    { "autoSanitize", true },
    { "runOnStartup", true },
    { "notificationSounds", true },
    { "keepAwake", false },
    { "completionAction", false },
    { "preAllocate", false },
    { "contextMenuEnabled", false },
    { "globalHotkeyEnabled", false },
    { "pinnedDestinations", false },
    { "routingRules", false },
    { "fTheme", false },
    { "floatingFEnabled", false },
} };
constexpr std::size_t required_fields = 5;

Read<void> Reader::field(std::size_t index, Json const& value, std::string const& pointer, AppSettings& settings) const
{
    switch (index) {
    case 0: settings.conflict_strategy = TRY(text(value)); break;
    case 1: settings.speed_cap_mbps = TRY(unsigned_32(value)); break;
    case 2: settings.auto_sanitize = TRY(boolean(value)); break;
    case 3: settings.run_on_startup = TRY(boolean(value)); break;
    case 4: settings.notification_sounds = TRY(boolean(value)); break;
    case 5: settings.keep_awake = TRY(boolean(value)); break;
    case 6: settings.completion_action = TRY(text(value)); break;
    case 7: settings.pre_allocate = TRY(boolean(value)); break;
    case 8: settings.context_menu_enabled = TRY(boolean(value)); break;
    case 9: settings.global_hotkey_enabled = TRY(boolean(value)); break;
    case 10: settings.pinned_destinations = TRY(texts(value)); break;
    case 11: settings.routing_rules = TRY(routing_rules(value, pointer)); break;
    case 12: settings.f_theme = parse_f_theme(value); break;
    case 13: settings.floating_f_enabled = TRY(boolean(value)); break;
    }
    return {};
}

Read<RoutingRule> Reader::routing_rule(Json const& value, std::string const& pointer) const
{
    if (value.is_object()) {
        std::optional<std::string> extension;
        std::optional<std::string> destination;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (is_repeated(pointer, it.key()))
                return std::unexpected(repeated_field(it.key()));
            if (it.key() == "extension")
                extension = TRY(text(it.value()));
            else if (it.key() == "destination")
                destination = TRY(text(it.value()));
        }
        if (!extension)
            return std::unexpected(missing_field("extension"));
        if (!destination)
            return std::unexpected(missing_field("destination"));
        return RoutingRule { std::move(*extension), std::move(*destination) };
    }
    if (value.is_array()) {
        RoutingRule rule;
        if (value.size() > 0)
            rule.extension = TRY(text(value[0]));
        if (value.size() > 1)
            rule.destination = TRY(text(value[1]));
        if (value.size() < 2)
            return std::unexpected(too_short(value.size(), rule_name, 2));
        if (value.size() > 2)
            return std::unexpected(too_long(value.size()));
        return rule;
    }
    return std::unexpected(invalid_type(value, rule_name));
}

Read<std::vector<RoutingRule>> Reader::routing_rules(Json const& value, std::string const& pointer) const
{
    if (!value.is_array())
        return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<RoutingRule> rules;
    rules.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i)
        rules.push_back(TRY(routing_rule(value[i], pointer_to_index(pointer, i))));
    return rules;
}

Read<AppSettings> Reader::record(Json const& value) const
{
    AppSettings settings;
    if (value.is_object()) {
        std::array<bool, fields.size()> seen {};
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (is_repeated("", it.key()))
                return std::unexpected(repeated_field(it.key()));
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].key != it.key())
                    continue;
                TRY(field(i, it.value(), pointer_to_key("", it.key()), settings));
                seen[i] = true;
                break;
            }
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].required && !seen[i])
                return std::unexpected(missing_field(fields[i].key));
        }
        return settings;
    }
    if (value.is_array()) {
        std::size_t const count = std::min(value.size(), fields.size());
        for (std::size_t i = 0; i < count; ++i)
            TRY(field(i, value[i], pointer_to_index("", i), settings));
        if (value.size() < required_fields)
            return std::unexpected(too_short(value.size(), record_name, fields.size()));
        if (value.size() > fields.size())
            return std::unexpected(too_long(value.size()));
        return settings;
    }
    return std::unexpected(invalid_type(value, record_name));
}

} // namespace

AppSettings default_settings() { return AppSettings {}; }

bool is_f_material(std::string_view text) { return text == "glass" || text == "spatial" || text == "titanium"; }

std::string parse_f_theme(Json const& value)
{
    if (value.is_string() && is_f_material(value.get_ref<std::string const&>()))
        return value.get<std::string>();
    return std::string(fallback_material);
}

std::expected<AppSettings, std::string> settings_from_json(Json const& value) { return Reader(nullptr).record(value); }

std::expected<AppSettings, std::string> parse_settings_text(std::string_view text)
{
    auto const document = parse_settings_document(text);
    if (!document)
        return std::unexpected(document.error());
    return Reader(&*document).record(document->value);
}

} // namespace fenk::shell
