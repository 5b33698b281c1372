#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/linux/desktop/bridge_protocol.h"
#include "platform/linux/desktop/gtk_compat.h"

namespace fenk::desktop {

// Shows a question without waiting; `on_answer` runs on the UI thread. UI thread.
void show_question(platform::MessageDialog const& dialog, std::function<void(bool confirmed)> on_answer);

// The open dialog for files or folders; `on_answer` gets the chosen paths, empty
// when the user cancelled. UI thread.
void show_open_dialog(
    GtkWindow* parent, OpenDialogRequest const& request, std::function<void(std::vector<std::string>)> on_answer);

// The save dialog; `on_answer` gets the chosen file, or nothing when the user
// cancelled. It does not ask about an existing file: the caller never replaces one
// and says so itself. UI thread.
void show_save_file_dialog(GtkWindow* parent, platform::SaveDialog const& dialog,
    std::function<void(std::optional<platform::ChosenFile>)> on_answer);

// Answers every dialog still open as cancelled, once the event loop has ended: work
// waiting for an answer must not wait for ever. UI thread.
void cancel_open_dialogs();

} // namespace fenk::desktop
