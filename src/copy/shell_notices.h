#pragma once

// The shell change notices of one engine run. The run notes every folder
// it creates and every file or link it writes; when the run ends, the notifier sends
// one ordered series of notices and writes each to the diagnostics log under the
// stage "shell-notify". On Linux the notice itself is a no-op (file managers watch
// with inotify); the series and its diagnostics lines are kept.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quickroute/diagnostics_log.h"

namespace fenk::copy {

enum class ShellChangeKind : std::uint8_t { Create, UpdateItem, MakeFolder, UpdateFolder };

struct ShellChange {
    ShellChangeKind kind;
    std::filesystem::path path;

    bool operator==(ShellChange const&) const = default;
};

// At most this many files are announced one by one.
inline constexpr std::size_t shell_notice_file_limit = 128;

// The key paths are compared and deduplicated by. On Linux: the path's bytes,
// lexically normalised ("a//b/./c/" and "a/b/c" are one key), without case folding,
// since Linux names are case-sensitive.
std::string normalize_path_key(std::filesystem::path const& path);

// Whether folder a comes before folder b: fewer components first, then by key.
bool compare_notify_paths(std::filesystem::path const& a, std::filesystem::path const& b);

// "event=SHCNE_CREATE path={} parent={} after_writer_close=true flags=SHCNF_PATHW|SHCNF_FLUSH" and its kin.
std::string describe_shell_change(ShellChange const& change);

class ShellNotifier {
public:
    // Sends one notice; the platform's by default.
    using Sender = std::function<void(ShellChange const&)>;

    ShellNotifier(
        std::filesystem::path root, std::optional<quickroute::HotkeyDiagnostics> log, Sender sender = nullptr);
    // Discarding the notifier sends what it collected (flush_shell_changes).
    ~ShellNotifier();
    ShellNotifier(ShellNotifier const&) = delete;
    ShellNotifier& operator=(ShellNotifier const&) = delete;

    void note_created_folder(std::filesystem::path const& folder);
    void note_created_file(std::filesystem::path const& path, bool existed);

    std::vector<ShellChange> build_shell_changes() const;
    // Sends and logs the whole series, then empties the notifier.
    void flush_shell_changes();

private:
    struct NotedFile {
        std::filesystem::path path;
        bool existed;
    };
    using FolderMap = std::map<std::string, std::filesystem::path>;

    std::filesystem::path m_root;
    std::optional<quickroute::HotkeyDiagnostics> m_log;
    Sender m_sender;
    std::vector<NotedFile> m_files;
    std::optional<FolderMap> m_parents_only;
    FolderMap m_created_folders;
    FolderMap m_announced_folders;
    bool m_folder_noted { false };
    // The folder of the last noted file, and how many folders were noted then.
    std::optional<std::string> m_last_parent;
    std::size_t m_last_created_count { 0 };
    bool m_last_parent_noted { false }; // among the parents of the parents-only series
    bool m_root_update { false };
};

} // namespace fenk::copy
