#pragma once

#include <filesystem>
#include <memory>

#include "platform/desktop.h"

namespace fenk::desktop {

// The tray icon through Ayatana AppIndicator (a StatusNotifierItem). Such an icon
// has no click of its own: its menu's first item stands in for it, and a middle
// click chooses that item. Its title carries the tooltip. UI thread.
Result<std::unique_ptr<platform::TrayIcon>> create_tray_indicator(
    platform::TraySpec spec, std::filesystem::path const& icon_folder);

} // namespace fenk::desktop
