#pragma once

#include <atomic>
#include <cstdint>

namespace fenk::copy {

// The single copy slot. `running` is claimed by one compare-and-swap from 0 to 1 and
// released by a decrement; `finishing` is set at a copy's end event and cleared by
// the next successful claim.
struct TransferActivity {
    std::atomic<std::uint64_t> running { 0 };
    std::atomic<bool> finishing { false };

    bool is_running() const { return running.load() != 0; }
};

} // namespace fenk::copy
