#pragma once

#include <memory>
#include <mutex>

#include "platform/desktop.h"

namespace fenk::shell {

// The tray icon, present once the setup step made it.
struct TrayState {
    std::mutex mutex;
    std::unique_ptr<platform::TrayIcon> icon;
};

} // namespace fenk::shell
