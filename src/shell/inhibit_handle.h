#pragma once

#include <mutex>

namespace fenk::shell {

// The keep-awake inhibitor, held while a copy asks the machine to stay awake. -1
// holds nothing.
struct LinuxInhibitHandle {
    std::mutex mutex;
    int descriptor { -1 };
};

} // namespace fenk::shell
