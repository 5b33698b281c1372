#include "platform/linux/file_manager_process.h"

#include <array>

#include <fmt/format.h>
#include <unistd.h>

#include "platform/linux/syscall.h"

namespace fenk::platform {
namespace {

constexpr std::array<std::string_view, 7> file_managers { "nautilus", "nemo", "caja", "thunar", "dolphin", "pcmanfm",
    "pcmanfm-qt" };

// The kernel names an executable that was unlinked after it started (a package update
// replaces it while the program runs on) by its old path and this mark.
constexpr std::string_view deleted_mark = " (deleted)";

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool is_file_manager_program(std::string_view path)
{
    auto const name = path.substr(path.rfind('/') + 1);
    for (auto const candidate : file_managers) {
        if (name.size() != candidate.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = lower_ascii(name[i]) == candidate[i];
        if (same)
            return true;
    }
    return false;
}

ProcessImage process_image(std::uint32_t pid)
{
    auto const link = fmt::format("/proc/{}/exe", pid);
    std::string path(4096, '\0');
    auto const length = ::readlink(link.c_str(), path.data(), path.size());
    path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (path.empty())
        return {};
    std::string_view program = path;
    // Only a file without a name left carries the mark; a program whose own name ends
    // in it keeps its whole name.
    if (program.ends_with(deleted_mark)) {
        if (auto const info = sys::stat(link); info && info->st_nlink == 0)
            program.remove_suffix(deleted_mark.size());
    }
    return { .path = path, .file_manager = is_file_manager_program(program) };
}

} // namespace fenk::platform
