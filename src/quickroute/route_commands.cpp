#include "quickroute/route_commands.h"

#include "quickroute/pending_route.h"
#include "quickroute/quick_route_window.h"
#include "support/json_value.h"

namespace fenk {

// Only the two words the native side knows; the pages' own "drop" never comes here.
template <> struct JsonDecoder<quickroute::RouteSource> {
    static std::expected<quickroute::RouteSource, std::string> decode(Json const& value)
    {
        return decode_word<quickroute::RouteSource>(value,
            { { "context_menu", quickroute::RouteSource::ContextMenu },
                { "hotkey", quickroute::RouteSource::Hotkey } });
    }
};

namespace quickroute {
namespace {

// The shown route, or the empty one while the state is missing.
PendingRoute shown_route(CommandCall const& call)
{
    if (auto const pending = call.app().state<PendingQuickRoute>())
        return read_pending_route(*pending);
    return {};
}

} // namespace

void register_route_commands(CommandTable& table)
{
    table.add("take_pending_send_to_fenk", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const generation = TRY(call.optional_arg<std::uint64_t>("generation"));
        auto const pending = call.app().state<PendingQuickRoute>();
        if (!pending)
            return Json(nullptr);
        auto const batch = take_pending_send_to_fenk(*pending, generation);
        if (!batch)
            return Json(nullptr);
        return send_to_fenk_payload(batch->files, RouteSource::ContextMenu, batch->generation);
    });
    table.add("get_pending_route", Runs::Ui,
        [](CommandCall const& call) -> CommandOutcome { return pending_route_json(shown_route(call)); });
    table.add("get_pending_route_files", Runs::Ui,
        [](CommandCall const& call) -> CommandOutcome { return pending_route_json(shown_route(call)).at("files"); });
    table.add("get_pending_route_source", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        return Json(std::string(route_source_text(shown_route(call).source)));
    });

    table.add("show_quick_route", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto files = TRY(call.arg<std::vector<std::string>>("files"));
        auto const source = TRY(call.arg<RouteSource>("source"));
        show_quick_route(call.app(), std::move(files), source);
        return Json(nullptr);
    });
    table.add("hide_quick_route", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        hide_quick_route(call.app());
        return Json(nullptr);
    });
    table.add("show_main_window", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        show_main_window(call.app());
        return Json(nullptr);
    });
    table.add("show_f_for_transfer", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        if (auto const shown = show_f_for_transfer(call.app()); !shown)
            return std::unexpected(text_rejection(shown.error().message()));
        return Json(nullptr);
    });
    table.add("update_tray_tooltip", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const text = TRY(call.arg<std::string>("text"));
        update_tray_tooltip(call.app(), text);
        return Json(nullptr);
    });
}

} // namespace quickroute
} // namespace fenk
