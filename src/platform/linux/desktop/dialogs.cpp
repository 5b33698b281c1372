/*
 * Shows GTK dialogs without blocking and gives each result to a callback. A show function builds
 * the dialog, allocates a state holding the callback, registers a way to cancel it, connects the
 * response handler and only then shows it. The handler takes over the state, removes the
 * registration, releases the dialog and answers last. The registry and the states have no lock, so
 * everything here belongs on the UI thread.
 */
#include "platform/linux/desktop/dialogs.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace fenk::desktop {
namespace {

// The dialogs still waiting for the user, each with the way to answer it as
// cancelled. UI thread only.
std::map<std::uint64_t, std::function<void()>>& open_dialogs()
{
    static std::map<std::uint64_t, std::function<void()>> dialogs;
    return dialogs;
}

// Registers a dialog whose state has an `on_answer` and an `id`; its cancel gives
// `cancelled` and leaves the state with no answer to give any more.
template <typename State, typename Answer> void track(State* state, Answer cancelled)
{
    static std::uint64_t next_id = 0;
    state->id = ++next_id;
    open_dialogs().emplace(state->id, [state, cancelled] {
        // The callback is moved out before it runs, so a second cancel or a late response finds it
        // empty and does not answer twice.
        if (auto answer = std::exchange(state->on_answer, nullptr))
            answer(cancelled);
    });
}

// Allocated when the question is shown and handed to the signal as a raw pointer; the response
// handler frees it.
struct QuestionState {
    std::function<void(bool)> on_answer;
    std::uint64_t id { 0 };
};

void on_question_response(GtkDialog* dialog, gint response, gpointer data)
{
    // Takes ownership, so the state is freed on every way out. The handler must therefore run only
    // once for a dialog.
    std::unique_ptr<QuestionState> state(static_cast<QuestionState*>(data));
    open_dialogs().erase(state->id);
    // The dialog is gone before the callback runs, so the callback may open another one without
    // the two overlapping.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // Only the confirm button gives true; cancelling and closing the window give other responses,
    // and so false.
    if (state->on_answer)
        state->on_answer(response == GTK_RESPONSE_ACCEPT);
}

// A native chooser is a plain object and not a widget, so the state keeps the pointer to read the
// choice from it and to drop the reference made at creation.
struct OpenState {
    GtkFileChooserNative* chooser;
    std::function<void(std::vector<std::string>)> on_answer;
    std::uint64_t id { 0 };
};

void on_open_response(GtkNativeDialog*, gint response, gpointer data)
{
    std::unique_ptr<OpenState> state(static_cast<OpenState*>(data));
    open_dialogs().erase(state->id);
    std::vector<std::string> paths;
    // A portal that is missing answers at once with a delete; that is a cancel too.
    if (response == GTK_RESPONSE_ACCEPT) {
        // GTK hands over both the list and its strings: each name is copied and freed in the loop,
        // then the list itself.
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(state->chooser));
        for (GSList* item = files; item; item = item->next) {
            paths.emplace_back(static_cast<char*>(item->data));
            g_free(item->data);
        }
        g_slist_free(files);
    }
    // Released only after the names were read from it. GTK holds its own reference while the
    // signal runs, so this does not pull the object from under the emission.
    g_object_unref(state->chooser);
    if (state->on_answer)
        state->on_answer(std::move(paths));
}

struct SaveState {
    GtkFileChooserNative* chooser;
    std::function<void(std::optional<platform::ChosenFile>)> on_answer;
    std::uint64_t id { 0 };
};

void on_save_response(GtkNativeDialog*, gint response, gpointer data)
{
    std::unique_ptr<SaveState> state(static_cast<SaveState*>(data));
    open_dialogs().erase(state->id);
    std::optional<platform::ChosenFile> chosen;
    // A portal that is missing answers at once with a delete; that is a cancel too.
    if (response == GTK_RESPONSE_ACCEPT) {
        // A local path is preferred. The chooser gives none for a place without one, and then its
        // URI is taken; if both are missing, the answer is the same as for a cancel.
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(state->chooser))) {
            chosen = platform::ChosenFile(std::filesystem::path(path));
            g_free(path);
        } else if (gchar* uri = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(state->chooser))) {
            chosen = platform::ChosenFile(platform::FileUrl { uri });
            g_free(uri);
        }
    }
    g_object_unref(state->chooser);
    if (state->on_answer)
        state->on_answer(std::move(chosen));
}

} // namespace

void show_question(platform::MessageDialog const& dialog, std::function<void(bool confirmed)> on_answer)
{
    GtkMessageType const type = dialog.kind == platform::MessageKind::Warning ? GTK_MESSAGE_WARNING
        : dialog.kind == platform::MessageKind::Error                         ? GTK_MESSAGE_ERROR
                                                                              : GTK_MESSAGE_INFO;
    // The message goes in as an argument of "%s", so a percent sign in it is shown and not read as
    // a format.
    auto* widget = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(widget), dialog.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(widget), dialog.confirm_label.c_str(), GTK_RESPONSE_ACCEPT);
    // Pressing Enter cancels unless the user moves to the other button.
    gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
    gtk_window_set_keep_above(GTK_WINDOW(widget), TRUE);
    gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);
    auto* state = new QuestionState { std::move(on_answer) };
    track(state, false);
    connect_signal(widget, "response", &on_question_response, state);
    gtk_window_present(GTK_WINDOW(widget));
}

void show_open_dialog(
    GtkWindow* parent, OpenDialogRequest const& request, std::function<void(std::vector<std::string>)> on_answer)
{
    auto const action = request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    auto* chooser = gtk_file_chooser_native_new(request.title.c_str(), parent, action, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), request.multiple);
    // Keeps the choice to local files, because the answer is made of file names and has no room
    // for a URI.
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    auto* state = new OpenState { chooser, std::move(on_answer) };
    // An empty list is the answer for a cancel, the same as the handler gives when nothing was
    // accepted.
    track(state, std::vector<std::string> {});
    // Connected before the dialog is shown, since a response can come at once and would otherwise
    // be lost along with the state.
    connect_signal(chooser, "response", &on_open_response, state);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void show_save_file_dialog(GtkWindow* parent, platform::SaveDialog const& dialog,
    std::function<void(std::optional<platform::ChosenFile>)> on_answer)
{
    auto* chooser
        = gtk_file_chooser_native_new(dialog.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), dialog.file_name.c_str());
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), FALSE);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    // Without extensions no filter is set and all files are listed. Extensions come without their
    // dot: "csv" becomes "*.csv".
    if (!dialog.extensions.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, dialog.filter_name.c_str());
        for (auto const& extension : dialog.extensions)
            gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
        // The chooser takes over the new filter's floating reference, so it is not released here.
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // The state now owns the callback and goes to on_save_response, which frees it; nothing after
    // the dialog is shown may use it, as the response may already have come.
    auto* state = new SaveState { chooser, std::move(on_answer) };
    track(state, std::optional<platform::ChosenFile> {});
    connect_signal(chooser, "response", &on_save_response, state);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void cancel_open_dialogs()
{
    // A dialog's state stays behind for a response that no longer comes; the
    // process is ending.
    auto const dialogs = std::exchange(open_dialogs(), {});
    // Runs over a local copy, with the registry already emptied, so a callback that opens or
    // closes a dialog cannot disturb the loop.
    for (auto const& [id, cancel] : dialogs)
        cancel();
}

} // namespace fenk::desktop
