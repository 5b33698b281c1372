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

// Orders canonical paths by their bytes: as exact as comparing them part by part, at a
// fraction of the cost for a session of a hundred thousand files.
struct PathBytesLess {
    bool operator()(std::filesystem::path const& a, std::filesystem::path const& b) const
    {
        return a.native() < b.native();
    }
};

struct VtScanSession {
    std::string transfer_id; // "vt-transfer-{generation}"
    std::uint64_t generation { 0 };
    std::map<std::filesystem::path, VtScanFile, PathBytesLess> files; // by canonical path
    bool held { false };
};

struct VtScanSessionState {
    std::mutex mutex;
    std::optional<VtScanSession> session;
};

} // namespace fenk::security
