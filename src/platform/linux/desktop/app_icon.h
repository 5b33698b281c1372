#pragma once

#include <filesystem>

#include "platform/linux/desktop/gtk_compat.h"

namespace fenk::desktop {

// The application's icon, drawn rather than shipped: a glowing blue four-armed
// diagonal cross on a dark navy square with rounded corners.
GdkPixbuf* draw_app_icon(int size);

// Writes the icon as a PNG file for the tray, whose host reads it by path.
bool write_app_icon(std::filesystem::path const& file, int size);

} // namespace fenk::desktop
