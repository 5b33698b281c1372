/*
 * Carries the saved geometry between PresentationState and its file in the application data
 * folder. Saving copies the parts under the state's mutex and writes them after releasing it, so a
 * slow disk does not block users of the state.
 */
#include "shell/presentation/window_state.h"

#include <mutex>

#include <fmt/format.h>

#include "platform/paths.h"
#include "shell/app_data.h"
#include "shell/presentation/window_state_file.h"
#include "support/log.h"

namespace fenk::shell {
namespace {

constexpr std::string_view log_target = "fenk::shell::presentation";

// Serialises every write of window-state.json; taken before the presentation state's
// lock, never after it.
std::mutex& window_state_lock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

void save_window_state(App const& app)
{
    // Taken before the copy is made, so that of two concurrent saves the later one also writes the
    // later state, and the two never share the temporary file.
    std::lock_guard writing(window_state_lock());
    WindowStateParts parts;
    if (auto const state = app.state<PresentationState>()) {
        std::lock_guard lock(state->mutex);
        parts = { state->compact, state->full };
    }
    auto const path = app_data_file(app, window_state_file_name);
    if (!path) {
        log::warn(log_target, fmt::format("could not resolve {}: {}", window_state_file_name, path.error()));
        return;
    }
    if (auto const written = write_window_state_file(*path, parts); !written)
        log::warn(log_target, fmt::format("could not save {}: {}", window_state_file_name, written.error().message()));
}

void load_window_state(App const& app)
{
    auto const state = app.state<PresentationState>();
    if (!state)
        return;
    auto const path = app_data_file(app, window_state_file_name);
    if (!path)
        return;
    // The state's lock covers the read and both assignments, so no other holder sees one part
    // loaded without the other.
    std::lock_guard lock(state->mutex);
    auto const parts = read_window_state_file(*path);
    state->full = parts.full;
    state->compact = parts.compact;
}

} // namespace fenk::shell
