/*
 * Takes the floating F out of a dialog's way and puts it back later. step_f_below_dialog records
 * the window's state in a guard, whose destructor runs restore_f_after_dialog. Window failures are
 * logged as warnings and the next step still runs.
 */
#include "quickroute/f_dialog_guard.h"

#include <fmt/format.h>

#include "support/log.h"

namespace fenk::quickroute {
namespace {

constexpr std::string_view log_target = "app_lib::f_overlay";

std::expected<void, std::string> as_text(Result<void> const& done)
{
    if (!done)
        return std::unexpected(done.error().message());
    return {};
}

// `what` must be a valid format string with one {} for the error text, as fmt::runtime moves its
// checking from compile time to the call.
void warn_on_failure(std::expected<void, std::string> const& done, std::string_view what)
{
    if (!done)
        log::warn(log_target, fmt::format(fmt::runtime(what), done.error()));
}

} // namespace

bool FHostWindow::is_visible() const { return m_window->is_visible(); }
bool FHostWindow::is_focused() const { return m_window->is_focused().value_or(false); }
// An unknown answer counts as on top, so a visible F is lowered rather than left covering the
// dialog.
bool FHostWindow::is_always_on_top() const { return m_window->is_always_on_top().value_or(true); }
std::expected<void, std::string> FHostWindow::set_always_on_top(bool on_top)
{
    return as_text(m_window->set_always_on_top(on_top));
}
std::expected<void, std::string> FHostWindow::show() { return as_text(m_window->show()); }
std::expected<void, std::string> FHostWindow::set_focus() { return as_text(m_window->focus()); }

// The source is marked as ended, so its destructor does not touch the host it gave away. A guard
// that had already ended stays ended after the move.
FDialogGuard::FDialogGuard(FDialogGuard&& other) noexcept
    : m_host(std::move(other.m_host))
    , m_visible(other.m_visible)
    , m_focused(other.m_focused)
    , m_on_top(other.m_on_top)
    , m_ended(std::exchange(other.m_ended, true))
{ }

FDialogGuard::~FDialogGuard() { restore_f_after_dialog(*this); }

FDialogGuard step_f_below_dialog(FHostWindow host)
{
    // The state is read before the window is lowered, since lowering changes the on-top answer
    // that the restore relies on.
    bool const visible = host.is_visible();
    bool const focused = host.is_focused();
    bool const on_top = host.is_always_on_top();
    if (visible && on_top)
        warn_on_failure(host.set_always_on_top(false), "F could not step below the dialog: {}");
    return FDialogGuard(std::move(host), visible, focused, on_top);
}

void restore_f_after_dialog(FDialogGuard& guard)
{
    // The flag is set before the steps run, so an explicit restore followed by the destructor acts
    // once.
    if (std::exchange(guard.m_ended, true))
        return;
    if (guard.m_on_top)
        warn_on_failure(guard.m_host.set_always_on_top(true), "F could not return above other windows: {}");
    if (guard.m_visible)
        warn_on_failure(guard.m_host.show(), "F could not be shown again: {}");
    if (guard.m_focused)
        warn_on_failure(guard.m_host.set_focus(), "F could not take focus back: {}");
}

} // namespace fenk::quickroute
