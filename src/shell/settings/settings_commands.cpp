// The commands of the settings store: get_settings, save_settings and set_f_theme.

#include <fmt/format.h>

#include "ipc/dispatcher.h"
#include "platform/paths.h"
#include "quickroute/diagnostics_log.h"
#include "shell/app_data.h"
#include "shell/settings/app_settings.h"
#include "shell/settings/start_with_system.h"
#include "support/json_value.h"

namespace fenk::shell {
namespace {

template <typename T> using Answer = std::expected<T, std::string>;

// Writes the record and the start-with-the-system registration that follows it. The
// settings lock is held from before the registration until after the diagnostics
// line; the log takes its own lock inside, always second.
Answer<void> save_settings(
    App const& app, AppSettings const& settings, quickroute::HotkeyDiagnostics const& diagnostics)
{
    std::lock_guard const lock(settings_file_lock());
    TRY(update_start_with_system(app, settings.run_on_startup));

    auto const path = TRY(app_data_file(app, settings_file_name));
    // The page's record is built on what get_settings answered, the defaults when the
    // file did not read: what the file held is kept beside it first.
    if (auto const kept = read_settings_for_rewrite(path); !kept)
        return std::unexpected(kept.error().message());
    if (auto const written = write_settings_file(path, settings); !written)
        return std::unexpected(written.error().message());

    quickroute::append_hotkey_diagnostic(diagnostics, "settings_save",
        fmt::format("path={}; global_hotkey_enabled={}", platform::path_text(path), settings.global_hotkey_enabled));
    return {};
}

// Stores the floating F's material and tells every window, once it is written.
Answer<std::string> set_f_theme(App const& app, std::string const& theme)
{
    auto const path = TRY(app_data_file(app, settings_file_name));
    if (!is_f_material(theme))
        return std::unexpected(fmt::format("Unknown F material: {}", theme));

    {
        std::lock_guard const lock(settings_file_lock());
        auto settings = read_settings_for_rewrite(path);
        if (!settings)
            return std::unexpected(settings.error().message());
        settings->f_theme = theme;
        if (auto const written = write_settings_file(path, *settings); !written)
            return std::unexpected(written.error().message());
    }
    app.emit_all("f-theme-changed", Json(theme));
    return theme;
}

} // namespace

void register_settings_commands(CommandTable& table)
{
    table.add("get_settings", Runs::Ui,
        [](CommandCall const& call) -> CommandOutcome { return settings_to_json(load_settings(call.app())); });

    table.add("save_settings", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const settings = TRY(call.arg<AppSettings>("settings"));
        auto const diagnostics = TRY(call.state<quickroute::HotkeyDiagnostics>("diagnostics"));
        if (auto const saved = save_settings(call.app(), settings, *diagnostics); !saved)
            return std::unexpected(text_rejection(saved.error()));
        return Json(nullptr);
    });

    table.add("set_f_theme", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const theme = TRY(call.arg<std::string>("theme"));
        auto const stored = set_f_theme(call.app(), theme);
        if (!stored)
            return std::unexpected(text_rejection(stored.error()));
        return Json(*stored);
    });
}

} // namespace fenk::shell
