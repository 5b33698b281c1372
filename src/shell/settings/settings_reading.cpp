// The reading rules of AppSettings, alike for settings.json and for the record that
// save_settings receives. Failures are worded as the JSON reader's usual messages.

#include <array>
#include <limits>

#include <fmt/format.h>

#include "shell/settings/app_settings.h"
#include "support/json_value.h"
#include "support/record_fields.h"

namespace fenk::shell {
namespace {

template <typename T> using Read = std::expected<T, std::string>;

// The same text as the default of AppSettings::f_theme, so a missing key and an unusable value end
// alike; keep the two in step.
constexpr std::string_view fallback_material = "titanium";

// Only a plain JSON integer in range: "10.0" and "1e2" are floats to the parser, and
// "-0" is the one signed integer it makes that is not below zero.
Read<std::uint32_t> unsigned_32(Json const& value)
{
    constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
    if (value.is_number_unsigned()) {
        auto const number = value.get<std::uint64_t>();
        // Compared in 64 bits before the cast, which would otherwise wrap: 4294967295 passes,
        // 4294967296 is refused.
        if (number > largest)
            return std::unexpected(invalid_value(value, "u32"));
        return static_cast<std::uint32_t>(number);
    }
    // This test also holds for unsigned numbers, so the unsigned branch has to come first: a plain
    // 0 would otherwise land here and be refused as "-0".
    if (value.is_number_integer()) {
        auto const number = value.get<std::int64_t>();
        // The stored integer zero has lost its minus sign, so the message spells it out.
        if (number == 0)
            return std::unexpected("invalid value: integer `-0`, expected u32");
        if (number < 0 || static_cast<std::uint64_t>(number) > largest)
            return std::unexpected(invalid_value(value, "u32"));
        return static_cast<std::uint32_t>(number); // built in code, never parsed
    }
    return std::unexpected(invalid_type(value, "u32"));
}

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
// The order counts: routing_rule stores index 0 as the extension and the other as the destination.
constexpr std::array<FieldSpec, 2> rule_fields { { { "extension", true }, { "destination", true } } };

// A repeat of any key fails the record, known or not; a wrong length is counted.
constexpr RecordShape settings_shape { fields, "struct AppSettings", RepeatedKeys::Any, LengthWords::Counted };
constexpr RecordShape rule_shape { rule_fields, "struct RoutingRule", RepeatedKeys::Any, LengthWords::Counted };

// Reads one rule through the same visitor as the whole record. The callback stores one member at a
// time, and a member that is not text ends the rule with that error.
Read<RoutingRule> routing_rule(Json const& value, RecordSource const& source)
{
    RoutingRule rule;
    TRY(RecordFields::visit(
        value, rule_shape, source, [&rule](std::size_t field, Json const& member, RecordSource const&) -> Read<void> {
            (field == 0 ? rule.extension : rule.destination) = TRY(read_text(member));
            return {};
        }));
    return rule;
}

// All or nothing: the first bad rule fails the list and with it the record. An empty array gives
// an empty list. Each rule gets a source narrowed to its own index, so that a key repeated in one
// rule is not charged to another.
Read<std::vector<RoutingRule>> routing_rules(Json const& value, RecordSource const& source)
{
    if (!value.is_array())
        return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<RoutingRule> rules;
    rules.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i)
        rules.push_back(TRY(routing_rule(value[i], nested_source(source, i))));
    return rules;
}

Read<void> field(std::size_t index, Json const& value, RecordSource const& source, AppSettings& settings)
{
    // The case numbers are positions in `fields`, for example 11 for routingRules. The compiler
    // does not tie the two together, so a key inserted or moved there needs the same change here.
    switch (index) {
    case 0:
        settings.conflict_strategy = TRY(read_text(value));
        break;
    case 1:
        settings.speed_cap_mbps = TRY(unsigned_32(value));
        break;
    case 2:
        settings.auto_sanitize = TRY(read_flag(value));
        break;
    case 3:
        settings.run_on_startup = TRY(read_flag(value));
        break;
    case 4:
        settings.notification_sounds = TRY(read_flag(value));
        break;
    case 5:
        settings.keep_awake = TRY(read_flag(value));
        break;
    case 6:
        settings.completion_action = TRY(read_text(value));
        break;
    case 7:
        settings.pre_allocate = TRY(read_flag(value));
        break;
    case 8:
        settings.context_menu_enabled = TRY(read_flag(value));
        break;
    case 9:
        settings.global_hotkey_enabled = TRY(read_flag(value));
        break;
    case 10:
        settings.pinned_destinations = TRY(read_texts(value));
        break;
    case 11:
        settings.routing_rules = TRY(routing_rules(value, source));
        break;
    // The one key whose value cannot fail the record: a wrong type or an unknown material becomes
    // the fallback.
    case 12:
        settings.f_theme = parse_f_theme(value);
        break;
    case 13:
        settings.floating_f_enabled = TRY(read_flag(value));
        break;
    }
    return {};
}

// Without a document (a value the command layer parsed) no key can be repeated any
// more.
Read<AppSettings> read_record(Json const& value, RecordSource const& source)
{
    // Starts from the member defaults, so an optional key that is never visited keeps its default,
    // such as "nothing" for completionAction.
    AppSettings settings;
    TRY(RecordFields::visit(
        value, settings_shape, source, [&settings](std::size_t index, Json const& member, RecordSource const& at) {
            return field(index, member, at, settings);
        }));
    return settings;
}

} // namespace

AppSettings default_settings() { return AppSettings {}; }

// An exact, case-sensitive match: "Glass" is no material. set_f_theme refuses such a text, while
// the reader replaces it.
bool is_f_material(std::string_view text) { return text == "glass" || text == "spatial" || text == "titanium"; }

std::string parse_f_theme(Json const& value)
{
    // The type test must come first, since get_ref throws on a value that is not a string. Null, 5
    // and "Glass" all fall through to the fallback.
    if (value.is_string() && is_f_material(value.get_ref<std::string const&>()))
        return value.get<std::string>();
    return std::string(fallback_material);
}

std::expected<AppSettings, std::string> settings_from_json(Json const& value) { return read_record(value, {}); }

std::expected<AppSettings, std::string> parse_settings_text(std::string_view text)
{
    // A syntax error ends the reading here, before any key is looked at. Repeats do not fail at
    // this step; they are only noted and then judged by read_record.
    auto const document = parse_json_noting_repeats(text);
    if (!document)
        return std::unexpected(document.error());
    // The empty path stands for the outermost value, the place under which repeats in the record
    // itself are noted.
    return read_record(document->value, RecordSource { .path = {}, .repeated_keys = document->repeated_keys });
}

} // namespace fenk::shell
