#pragma once

#include <atomic>

namespace fenk::copy {

// Pause and cancel requests for the running copy. The transfer commands set them;
// the engine polls them between chunks.
struct TransferControl {
    std::atomic<bool> paused { false };
    std::atomic<bool> cancelled { false };
};

} // namespace fenk::copy
