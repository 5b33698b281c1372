#pragma once

// The scan session's operations: what a copy job does with it, and what the
// commands read of it. Every one takes the state's lock only for its map work.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "copy/written_file.h"
#include "security/vt_scan_session.h"

namespace fenk::security {

// Ends the session of an earlier copy, if any.
void clear_scan_session(VtScanSessionState& state);

// Replaces any session with one that keeps the files a copy wrote, in the order
// given: the next generation, "vt-transfer-{generation}", and per file the id
// "{transferId}-file-{position}". A file whose path has no last component is left
// out, its position used up; a later file of the same path replaces an earlier one.
void start_scan_session(VtScanSessionState& state, std::vector<copy::WrittenFile> files);

// What release_scan_session_if_idle did.
enum class SessionRelease : std::uint8_t {
    Released = 0, // the session of that generation was dropped
    Held = 1, // the user holds it; it stays
    Gone = 2, // no session, or one of another generation
};

SessionRelease release_scan_session_if_idle(VtScanSessionState& state, std::uint64_t generation);

// Sets the held flag of the session, if there is one.
void hold_scan_session(VtScanSessionState& state, bool held);

inline constexpr std::string_view files_no_longer_available = "These copied files are no longer available to check";

// The text of every file's path, sorted by bytes; files_no_longer_available when
// there is no session or it has another transfer id.
std::expected<std::vector<std::string>, std::string> scan_session_paths(
    VtScanSessionState& state, std::string_view transfer_id);

// The same as the paths themselves, in the same order: a name that is not valid UTF-8
// does not survive the trip through text.
std::expected<std::vector<std::filesystem::path>, std::string> scan_session_files(
    VtScanSessionState& state, std::string_view transfer_id);

// One file as get_vt_scan_entries lists it.
struct VtScanEntry {
    std::string file_id;
    std::string transfer_id;
    std::string name;
    std::uint64_t size { 0 };
};

// The session's files sorted by name, then by file id (both by bytes); empty
// without a session.
std::vector<VtScanEntry> list_scan_entries(VtScanSessionState& state);

} // namespace fenk::security
