/*
 * Keeps the files of the latest finished copy as one session that can be listed, held and
 * released. Starting a session replaces the one before, and each gets a new generation number from
 * which its transfer id and file ids are built. Callers identify a session by that number or id,
 * so a late request cannot act on its successor's files. Access to the shared state goes through
 * its mutex, and the readers copy what they need before sorting it unlocked.
 */
#include "security/scan_session.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "platform/paths.h"

namespace fenk::security {
namespace {

// Process-wide and never reset, so a session's id never comes back.
std::atomic<std::uint64_t> last_generation { 0 };

} // namespace

void clear_scan_session(VtScanSessionState& state)
{
    // Declared before the lock so that it is destroyed after it: the old session's files are freed
    // once the mutex is open again.
    std::optional<VtScanSession> ended;
    std::lock_guard const lock(state.mutex);
    ended = std::exchange(state.session, std::nullopt);
}

void start_scan_session(VtScanSessionState& state, std::vector<copy::WrittenFile> files)
{
    VtScanSession session;
    // fetch_add returns the value before the addition, so the first session is 1, with transfer id
    // "vt-transfer-1" and file ids from "vt-transfer-1-file-0".
    session.generation = last_generation.fetch_add(1) + 1;
    session.transfer_id = fmt::format("vt-transfer-{}", session.generation);
    for (std::size_t position = 0; position < files.size(); ++position) {
        auto& written = files[position];
        auto const name = written.path.filename();
        // A path ending in a separator has no file name to show. Skipping it leaves a gap in the
        // numbering, but the ids stay distinct.
        if (name.empty())
            continue;
        // Copied before the path is moved from below. A path that comes twice keeps its later
        // entry: for a, b, a the session holds two files, and a has the id ending in "-file-2".
        auto key = written.path.native();
        session.files.insert_or_assign(std::move(key),
            VtScanFile {
                .path = std::move(written.path),
                .identity = written.identity,
                .file_id = fmt::format("{}-file-{}", session.transfer_id, position),
                .name = platform::path_text(name),
                .size = written.size,
            });
    }
    // Locked only now, so building the session keeps nobody waiting. If two starts overlap, the
    // last to get here wins.
    std::lock_guard const lock(state.mutex);
    state.session = std::move(session);
}

SessionRelease release_scan_session_if_idle(VtScanSessionState& state, std::uint64_t generation)
{
    std::lock_guard const lock(state.mutex);
    // A caller that still has generation 3 gets Gone once session 4 has started, and session 4
    // stays untouched.
    if (!state.session || state.session->generation != generation)
        return SessionRelease::Gone;
    if (state.session->held)
        return SessionRelease::Held;
    state.session.reset();
    return SessionRelease::Released;
}

void hold_scan_session(VtScanSessionState& state, bool held)
{
    std::lock_guard const lock(state.mutex);
    // Applies to whichever session is current; without one the call does nothing.
    if (state.session)
        state.session->held = held;
}

std::expected<std::vector<std::string>, std::string> scan_session_paths(
    VtScanSessionState& state, std::string_view transfer_id)
{
    std::vector<std::string> paths;
    {
        std::lock_guard const lock(state.mutex);
        if (!state.session || state.session->transfer_id != transfer_id)
            return std::unexpected(std::string(files_no_longer_available));
        paths.reserve(state.session->files.size());
        for (auto const& [key, file] : state.session->files)
            paths.push_back(platform::path_text(file.path));
    }
    std::ranges::sort(paths);
    return paths;
}

std::expected<std::vector<std::filesystem::path>, std::string> scan_session_files(
    VtScanSessionState& state, std::string_view transfer_id)
{
    std::vector<std::filesystem::path> paths;
    {
        std::lock_guard const lock(state.mutex);
        if (!state.session || state.session->transfer_id != transfer_id)
            return std::unexpected(std::string(files_no_longer_available));
        for (auto const& [key, file] : state.session->files)
            paths.push_back(file.path);
    }
    // Sorted by text rather than by path, so the order matches that of scan_session_paths.
    std::ranges::sort(
        paths, [](auto const& a, auto const& b) { return platform::path_text(a) < platform::path_text(b); });
    return paths;
}

std::vector<VtScanEntry> list_scan_entries(VtScanSessionState& state)
{
    std::vector<VtScanEntry> entries;
    {
        std::lock_guard const lock(state.mutex);
        // No session gives an empty list here, not an error.
        if (!state.session)
            return entries;
        entries.reserve(state.session->files.size());
        for (auto const& [key, file] : state.session->files)
            entries.push_back(VtScanEntry {
                .file_id = file.file_id,
                .transfer_id = state.session->transfer_id,
                .name = file.name,
                .size = file.size,
            });
    }
    std::ranges::sort(entries, [](VtScanEntry const& a, VtScanEntry const& b) {
        // The file id settles equal names from different folders, which keeps the order stable
        // between calls. Ids compare as text, so "-file-10" comes before "-file-2".
        return std::tie(a.name, a.file_id) < std::tie(b.name, b.file_id);
    });
    return entries;
}

} // namespace fenk::security
