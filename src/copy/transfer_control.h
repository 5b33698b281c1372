#pragma once

#include <atomic>

namespace fenk::copy {

// Pause and cancel requests for the running copy. The transfer commands set them;
// the engine polls them between chunks.
struct TransferControl {
    std::atomic<bool> paused { false };
    std::atomic<bool> cancelled { false };
    // Set once the program has begun to end (Quit confirmed, the session's end): a
    // copy asked for from then on, such as the next one the window had queued, does
    // not start.
    std::atomic<bool> ending { false };
};

} // namespace fenk::copy
