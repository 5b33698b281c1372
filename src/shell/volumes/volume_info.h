#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/json.h"

namespace fenk::shell {

enum class VolumeKind : std::uint8_t { Removable, Fixed, Network };

// One drive as the front end sees it.
struct VolumeInfo {
    std::string root;
    std::string label; // empty when it cannot be read
    VolumeKind kind { VolumeKind::Fixed };
    std::uint64_t total_bytes { 0 };
    std::uint64_t free_bytes { 0 }; // available to the current user, not the volume's whole free space
};

// "removable", "fixed" or "network".
std::string_view volume_kind_text(VolumeKind kind);

// {root, label, kind, totalBytes, freeBytes}, in this order.
Json volume_info_json(VolumeInfo const& volume);

} // namespace fenk::shell
