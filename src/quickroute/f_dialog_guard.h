#pragma once

// The floating F under a modal dialog: an always-on-top F would cover the dialog, so
// it steps down while the dialog is open and comes back as it was afterwards.
// Failures never stop the dialog; they only leave warnings.

#include <expected>
#include <memory>
#include <string>

#include "platform/desktop.h"

namespace fenk::quickroute {

// The window operations the dialog code needs of the quick-route window. Questions
// the desktop cannot answer read as not visible, not focused, but on top.
class FHostWindow {
public:
    explicit FHostWindow(std::shared_ptr<platform::Window> window)
        : m_window(std::move(window))
    { }

    bool is_visible() const;
    bool is_focused() const;
    bool is_always_on_top() const;
    std::expected<void, std::string> set_always_on_top(bool on_top);
    std::expected<void, std::string> show();
    std::expected<void, std::string> set_focus();

private:
    std::shared_ptr<platform::Window> m_window;
};

// Held by the dialog code from before the dialog until after it; ending it (its
// destruction, however the dialog call ended) puts the F back once.
class FDialogGuard {
public:
    FDialogGuard(FHostWindow host, bool visible, bool focused, bool on_top)
        : m_host(std::move(host))
        , m_visible(visible)
        , m_focused(focused)
        , m_on_top(on_top)
    { }
    FDialogGuard(FDialogGuard&& other) noexcept;
    FDialogGuard(FDialogGuard const&) = delete;
    FDialogGuard& operator=(FDialogGuard const&) = delete;
    FDialogGuard& operator=(FDialogGuard&&) = delete;
    ~FDialogGuard();

private:
    friend void restore_f_after_dialog(FDialogGuard& guard);
    FHostWindow m_host;
    bool m_visible;
    bool m_focused;
    bool m_on_top;
    bool m_ended { false };
};

// Reads whether the F is visible, focused and on top, in this order, and takes a
// visible F that is on top off always-on-top.
FDialogGuard step_f_below_dialog(FHostWindow host);

// Puts the F back on top if it was, shows it if it was visible and focuses it if it
// had the focus; each step on its own. Runs once per guard.
void restore_f_after_dialog(FDialogGuard& guard);

} // namespace fenk::quickroute
