/*
 * Exposes the presentation operations to the page as named commands. Each handler decodes its
 * arguments, calls the matching function of presentation.h and turns the text result into a
 * command outcome through answer. All of them are registered with Runs::Ui, since they work on the
 * window.
 */
#include "shell/presentation/presentation_commands.h"

#include "ipc/dispatcher.h"
#include "shell/presentation/presentation.h"

namespace fenk {

// Only the two modes a page may ask for; "hidden" is an answer, never a request.
template <> struct JsonDecoder<shell::PresentationMode> {
    static std::expected<shell::PresentationMode, std::string> decode(Json const& value)
    {
        return decode_word<shell::PresentationMode>(
            value, { { "full", shell::PresentationMode::Full }, { "compact", shell::PresentationMode::Compact } });
    }
};

namespace shell {
namespace {

// Success carries no data and becomes JSON null; an error text becomes a rejection.
CommandOutcome answer(TextResult const& result)
{
    if (!result)
        return std::unexpected(text_rejection(result.error()));
    return Json(nullptr);
}

} // namespace

void register_presentation_commands(CommandTable& table)
{
    table.add("get_presentation", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        // This handler skips answer because get_presentation cannot fail; its reply is an object
        // such as {"mode":"compact"}.
        return Json { { "mode", presentation_mode_text(get_presentation(call.app())) } };
    });
    table.add("set_presentation", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        // Both arguments are decoded before the window is touched, so a bad second argument cannot
        // leave a switch half done.
        auto const mode = TRY(call.arg<PresentationMode>("mode"));
        auto const activate = TRY(call.arg<bool>("activate"));
        return answer(set_presentation(call.app(), mode, activate ? Activate::Yes : Activate::No));
    });
    table.add("hide_presentation", Runs::Ui,
        [](CommandCall const& call) -> CommandOutcome { return answer(hide_presentation(call.app())); });
    table.add("dismiss_presentation", Runs::Ui,
        [](CommandCall const& call) -> CommandOutcome { return answer(dismiss_presentation(call.app())); });
    table.add("set_compact_height", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const height = TRY(call.arg<double>("height"));
        return answer(set_compact_height(call.app(), height));
    });
    table.add("request_attention", Runs::Ui,
        [](CommandCall const& call) -> CommandOutcome { return answer(request_attention(call.app())); });
}

} // namespace shell
} // namespace fenk
