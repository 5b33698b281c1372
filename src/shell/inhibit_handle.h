#pragma once

#include <memory>
#include <mutex>

#include "platform/desktop.h"

namespace fenk::shell {

// The keep-awake request, held while a copy asks the machine to stay awake. Empty
// holds nothing.
struct LinuxInhibitHandle {
    std::mutex mutex;
    std::unique_ptr<platform::SleepInhibitor> inhibitor;
};

} // namespace fenk::shell
