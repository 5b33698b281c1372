#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace fenk::security {

// The VirusTotal look-up session of the last finished copy, if any.
struct VtScanSession {
    std::string transfer_id;
    std::uint64_t generation { 0 };
    bool held { false };
};

struct VtScanSessionState {
    std::mutex mutex;
    std::optional<VtScanSession> session;
};

} // namespace fenk::security
