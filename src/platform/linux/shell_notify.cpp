#include "platform/shell_notify.h"

namespace fenk::platform {

// File managers on Linux learn of new files through inotify; nothing to send.
void notify_shell_change(ShellEvent, std::filesystem::path const&) { }

} // namespace fenk::platform
