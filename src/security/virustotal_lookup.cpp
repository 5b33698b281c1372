/*
 * Turns the id of a written file into a page address in a fixed order: find the recorded path,
 * resolve it, open it, compare identities, hash. The session is shared with other commands, so
 * each helper takes the mutex for its own access and gives it back before any file work starts.
 * Identity and digest come from one open handle, so a path swapped after the opening does not
 * change which file is hashed.
 */
#include "security/virustotal_lookup.h"

#include <array>
#include <mutex>

#include <fmt/format.h>

#include "copy/destination_paths.h"
#include "platform/output_files.h"
#include "records/sha256.h"

namespace fenk::security {
namespace {

constexpr std::string_view not_in_session = "File is not in the active scan session";
constexpr std::size_t hash_piece = 65536;

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

std::unexpected<std::string> refuse(std::string_view prefix, Error const& error)
{
    return std::unexpected(fmt::format("{}{}", prefix, error.message()));
}

// The recorded path of the file with that id in the session of that transfer.
std::expected<std::filesystem::path, std::string> recorded_path(
    VtScanSessionState& state, std::string_view file_id, std::string_view transfer_id)
{
    std::lock_guard const lock(state.mutex);
    if (!state.session)
        return refuse(not_in_session);
    if (state.session->transfer_id != transfer_id)
        return refuse("Transfer is no longer active for VirusTotal lookup");
    // The map is keyed by path, so an id is found by walking it. The path is returned as a copy,
    // which stays valid once the lock is gone.
    for (auto const& [key, file] : state.session->files)
        if (file.file_id == file_id)
            return file.path;
    return refuse(not_in_session);
}

// Whether the file opened now is the one the copy wrote; a replaced file leaves the
// session, so it is not offered again.
std::expected<void, std::string> still_the_written_file(
    VtScanSessionState& state, std::filesystem::path const& canonical, platform::FileIdentity const& now)
{
    std::lock_guard const lock(state.mutex);
    if (!state.session)
        return refuse(not_in_session);
    // Looked up by the path as it resolves now: if a link has since led it elsewhere, the key
    // differs and the recorded entry is not found.
    auto const found = state.session->files.find(canonical.native());
    if (found == state.session->files.end())
        return refuse(not_in_session);
    if (found->second.identity != now) {
        state.session->files.erase(found);
        return refuse("Transferred file identity changed");
    }
    return {};
}

bool session_exists(VtScanSessionState& state)
{
    std::lock_guard const lock(state.mutex);
    return state.session.has_value();
}

} // namespace

std::expected<std::string, std::string> open_virustotal_lookup(
    VtScanSessionState& state, std::string_view file_id, std::string_view transfer_id)
{
    auto const path = TRY(recorded_path(state, file_id, transfer_id));
    if (!session_exists(state))
        return refuse(not_in_session);

    auto const canonical = copy::canonical_path(path);
    if (!canonical)
        return refuse("Cannot resolve path: ", canonical.error());
    // Opened without following a link and without waiting on a pipe; anything but a
    // regular file is refused.
    auto opened = platform::open_source(*canonical, platform::ReadPattern::Sequential);
    // Tested first because the next branch takes every remaining failure and would report this one
    // as a system error.
    if (!opened && !opened.error().is_os_error())
        return refuse("Path is not a regular file");
    if (!opened)
        return refuse("Cannot open file: ", opened.error());
    TRY(still_the_written_file(state, *canonical, opened->facts.identity));

    records::Sha256 hash;
    std::array<std::byte, hash_piece> buffer {};
    for (;;) {
        auto const got = platform::read_some(opened->handle, buffer);
        if (!got)
            return refuse("Read error: ", got.error());
        // Zero bytes is the end of the file; an empty file gets here at once and yields the digest
        // of no data.
        if (*got == 0)
            break;
        // Only the bytes just read count: with full reads, 150000 bytes come as 65536, 65536 and
        // 18928, and the rest of the buffer still holds the previous piece.
        hash.update(std::span(buffer).first(*got));
    }
    auto const digest = hash.digest_so_far();
    if (!digest)
        return refuse("Read error: ", digest.error());
    return fmt::format("{}/gui/file/{}", virustotal_site, records::hex_digest(*digest));
}

} // namespace fenk::security
