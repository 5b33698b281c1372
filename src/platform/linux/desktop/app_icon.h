#pragma once

#include <filesystem>
#include <span>

#include "platform/linux/desktop/gtk_compat.h"

namespace fenk::desktop {

// The application's icon, drawn rather than shipped: the Fenk mark of the title bar,
// a bold white "F" on a rounded tile in the accent blue. At each size the letter's
// strokes fall on whole pixels, so small icons stay sharp.
GdkPixbuf* draw_app_icon(int size);

// The sizes desktops ask of a window's icon and a tray's.
inline constexpr int app_icon_sizes[] = { 16, 22, 24, 32, 48, 64, 128, 256 };

// Every size, for `gtk_window_set_default_icon_list`; the caller frees the list with
// `g_list_free_full(list, g_object_unref)`.
GList* draw_app_icon_list();

// Writes the icon as PNG files for the tray, whose host reads it by name from a
// folder: `{folder}/{name}.png` and `{folder}/hicolor/{N}x{N}/apps/{name}.png` for each
// size, so that the host finds the size it shows. False when the first could not be
// written.
bool write_app_icons(std::filesystem::path const& folder, char const* name);

} // namespace fenk::desktop
