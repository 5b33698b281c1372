#pragma once

#include <cstdint>
#include <string_view>

namespace fenk::quickroute {

// Where a quick route came from.
enum class RouteSource : std::uint8_t {
    ContextMenu = 0, // launch arguments: the file manager's entry or a second launch
    Hotkey = 1,
};

constexpr std::string_view route_source_text(RouteSource source)
{
    return source == RouteSource::Hotkey ? "hotkey" : "context_menu";
}

} // namespace fenk::quickroute
