#pragma once

// Which program a process runs, for the hotkey's question whether a file manager is in
// front: the name of the executable /proc/<pid>/exe names.

#include <cstdint>
#include <string>
#include <string_view>

namespace fenk::platform {

struct ProcessImage {
    std::string path; // what /proc/<pid>/exe names; empty when it cannot be read
    bool file_manager { false };
};

ProcessImage process_image(std::uint32_t pid);

// Whether an executable's path names one of the file managers Alt+C acts in:
// nautilus, nemo, caja, thunar, dolphin, pcmanfm or pcmanfm-qt, in any letter case.
bool is_file_manager_program(std::string_view path);

} // namespace fenk::platform
