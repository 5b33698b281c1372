#include "quickroute/diagnostics_log.h"

#include <fmt/format.h>

#include "platform/file.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "support/log.h"
#include "support/text.h"

namespace fenk::quickroute {
namespace {

constexpr std::string_view log_target = "fenk::quickroute::diagnostics";

// The log holds paths of the user's files: readable by its owner only. Files are
// opened without following links, since the fallback folder is shared ground, and
// only a regular file is used: a FIFO under the log's name would hold every writer,
// the start-up's first line among them, until something read from it.
constexpr unsigned log_file_mode = 0600;

Result<void> ensure_folder(HotkeyDiagnostics const& log)
{
    auto const folder = log.path.parent_path();
    if (folder.empty())
        return {};
    if (log.in_private_folder)
        return platform::ensure_private_directory(folder);
    // The application-data folder: made open to its owner only, like every creator
    // of it does.
    return platform::create_directories(folder, platform::private_folder_mode);
}

Result<platform::File> open_log(HotkeyDiagnostics const& log, platform::OpenOptions options)
{
    options.links = platform::Links::DoNotFollow;
    options.kinds = platform::FileKinds::RegularOnly;
    options.create_mode = log_file_mode;
    return platform::File::open(log.path, options);
}

Result<void> trim(HotkeyDiagnostics const& log)
{
    auto file = TRY(open_log(log, { .access = platform::Access::ReadWrite }));
    std::uint64_t const length = TRY(file.size());
    if (length <= diagnostics_log_limit)
        return {};

    TRY(file.seek(length - diagnostics_log_limit));
    std::string tail = TRY(file.read_to_end());
    std::string const kept(kept_tail(tail));
    TRY(file.seek(0));
    TRY(file.write_all(kept));
    TRY(file.set_size(kept.size()));
    return {};
}

} // namespace

std::string diagnostic_line(std::chrono::system_clock::time_point now, std::string_view stage, std::string_view detail)
{
    auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::uint64_t const field = ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
    return fmt::format("{}\t{}\t{}\n", field, stage, detail);
}

std::string_view kept_tail(std::string_view tail)
{
    // The tail's last byte is the newest line's own line feed. Looking for a line
    // start only before it keeps one huge line (its end) instead of emptying the log.
    auto const line_feed = tail.empty() ? std::string_view::npos : tail.substr(0, tail.size() - 1).find('\n');
    if (line_feed == std::string_view::npos)
        return tail;
    return tail.substr(line_feed + 1);
}

void append_hotkey_diagnostic(HotkeyDiagnostics const& log, std::string_view stage, std::string_view detail)
{
    std::lock_guard guard(*log.lock);
    std::string const line = diagnostic_line(std::chrono::system_clock::now(), stage, detail);

    if (auto const made = ensure_folder(log); !made) {
        log::warn(log_target, "could not create hotkey diagnostic directory: " + made.error().message());
        return;
    }
    {
        auto file = open_log(log,
            {
                .access = platform::Access::Write,
                .creation = platform::Creation::OpenOrCreate,
                .append = true,
            });
        if (!file) {
            log::warn(log_target, "could not open hotkey diagnostic log: " + file.error().message());
            return;
        }
        if (auto const written = file->write_all(line); !written)
            log::warn(log_target, "could not write hotkey diagnostic: " + written.error().message());
    }
    if (auto const trimmed = trim(log); !trimmed)
        log::warn(log_target, "could not trim hotkey diagnostic log: " + trimmed.error().message());
}

Result<HotkeyDiagnosticsReport> read_hotkey_diagnostics(HotkeyDiagnostics const& log)
{
    std::string path = platform::path_text(log.path);
    std::lock_guard guard(*log.lock);
    auto file = TRY(open_log(log, { .access = platform::Access::Read }));
    std::uint64_t const length = TRY(file.size());
    if (length >= diagnostics_log_limit)
        TRY(file.seek(length - diagnostics_log_limit));

    std::string content;
    content.resize(diagnostics_log_limit);
    std::size_t filled = 0;
    while (filled < content.size()) {
        auto const count
            = TRY(file.read(std::as_writable_bytes(std::span(content.data() + filled, content.size() - filled))));
        if (count == 0)
            break;
        filled += count;
    }
    content.resize(filled);
    std::string_view kept = content;
    if (length > diagnostics_log_limit)
        kept = kept_tail(kept);
    return HotkeyDiagnosticsReport { .path = std::move(path), .contents = utf8_lossy(kept) };
}

} // namespace fenk::quickroute
