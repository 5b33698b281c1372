#pragma once

#include <cstdint>
#include <filesystem>

namespace fenk::platform {

// The shell change notices the copy engine sends when a run ends (SHChangeNotify's
// event values on Windows).
enum class ShellEvent : std::uint32_t {
    Create = 0x2,
    MakeFolder = 0x8,
    UpdateFolder = 0x1000,
    UpdateItem = 0x2000,
};

// Tells the desktop's file browser about one change and returns once it has been
// delivered. Linux file managers watch folders with inotify on their own, so this is
// a no-op there.
void notify_shell_change(ShellEvent event, std::filesystem::path const& path);

} // namespace fenk::platform
