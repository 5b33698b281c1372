// The written form of AppSettings: the get_settings answer and the bytes of
// settings.json. Both list exactly the fourteen keys in the record's order, so keys
// an earlier file held and the reader skipped are not written again.

#include "shell/settings/app_settings.h"
#include "support/json_value.h"

namespace fenk::shell {

Json settings_to_json(AppSettings const& settings)
{
    Json rules = Json::array();
    for (auto const& rule : settings.routing_rules)
        rules.push_back(Json { { "extension", rule.extension }, { "destination", rule.destination } });

    Json record = Json::object();
    record["conflictStrategy"] = settings.conflict_strategy;
    record["speedCapMbps"] = settings.speed_cap_mbps;
    record["autoSanitize"] = settings.auto_sanitize;
    record["runOnStartup"] = settings.run_on_startup;
    record["notificationSounds"] = settings.notification_sounds;
    record["keepAwake"] = settings.keep_awake;
    record["completionAction"] = settings.completion_action;
    record["preAllocate"] = settings.pre_allocate;
    record["contextMenuEnabled"] = settings.context_menu_enabled;
    record["globalHotkeyEnabled"] = settings.global_hotkey_enabled;
    record["pinnedDestinations"] = settings.pinned_destinations;
    record["routingRules"] = std::move(rules);
    record["fTheme"] = settings.f_theme;
    record["floatingFEnabled"] = settings.floating_f_enabled;
    return record;
}

std::string settings_json_pretty(AppSettings const& settings) { return json_pretty(settings_to_json(settings)); }

} // namespace fenk::shell
