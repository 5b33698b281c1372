#pragma once

// The main window's presentations (full, compact, hidden) and the operations that
// switch between them. Commands answer an error text, or nothing.

#include <expected>
#include <string>
#include <string_view>

#include "ipc/app.h"
#include "shell/presentation_state.h"

namespace fenk::shell {

using TextResult = std::expected<void, std::string>;

std::string_view presentation_mode_text(PresentationMode mode);

enum class Activate { No, Yes };

TextResult set_presentation(App const& app, PresentationMode mode, Activate activate);
PresentationMode get_presentation(App const& app);
TextResult hide_presentation(App const& app);
TextResult dismiss_presentation(App const& app);
TextResult set_compact_height(App const& app, double height);
TextResult request_attention(App const& app);

// Shows the main window, compact while a copy holds the copy slot and full
// otherwise, and activates it. A failure is only a warning.
void reveal_main_window(App const& app);

// Tells the main window's page which presentation it is in.
void emit_presentation_changed(App const& app, PresentationMode mode);

} // namespace fenk::shell
