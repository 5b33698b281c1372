#pragma once

#include <cstdint>
#include <mutex>

namespace fenk::shell {

enum class PresentationMode : std::uint8_t { Full, Compact, Hidden };

// The main window's presentation: its saved geometries and the current mode. The
// window code fills in the saved parts from window-state.json.
struct PresentationState {
    std::mutex mutex;
    PresentationMode mode { PresentationMode::Hidden };
    PresentationMode applied_mode { PresentationMode::Hidden };
};

} // namespace fenk::shell
