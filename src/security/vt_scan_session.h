#pragma once

// The VirusTotal scan session: the files the last copy wrote, kept identified for a
// while after it so that the user can look each up or have the antivirus check them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/file_identity.h"

namespace fenk::security {

// One written file of the session. It keeps the identity the copy recorded when it
// wrote the file, not an open descriptor: a look-up checks that the path still names
// that file.
struct VtScanFile {
    std::filesystem::path path; // canonical, as the copy gave it
    platform::FileIdentity identity;
    std::string file_id; // "{transferId}-file-{position}"
    std::string name; // the path's last component as text
    std::uint64_t size { 0 };
};

struct VtScanSession {
    std::string transfer_id; // "vt-transfer-{generation}"
    std::uint64_t generation { 0 };
    // By the bytes of the canonical path: a string key costs one allocation where a
    // path's costs one per part, and the session is filled before the copy's end is
    // announced, for up to a hundred thousand files.
    std::map<std::filesystem::path::string_type, VtScanFile, std::less<>> files;
    bool held { false };
};

struct VtScanSessionState {
    std::mutex mutex;
    std::optional<VtScanSession> session;
};

} // namespace fenk::security
