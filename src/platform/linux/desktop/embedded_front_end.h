#pragma once

// The front end compiled into the program by the build (tools/embed_front_end.cpp):
// the bundle's files, compressed with zlib, with the policy and the permission grant
// that came with them, and the page-side bridge script.

#include <cstddef>
#include <span>
#include <string_view>

namespace fenk::desktop {

struct EmbeddedAsset {
    std::string_view path; // from the site root, "/index.html"
    std::string_view content_type;
    std::string_view compressed;
    std::size_t size; // before compression
};

std::span<EmbeddedAsset const> embedded_assets();
std::string_view embedded_content_security_policy();
// The permission grant as JSON text: windows, operations and file-system reach.
std::string_view embedded_permissions();
std::string_view embedded_bridge_script();
// The manifest the build took the bundle from, for the record.
std::string_view embedded_front_end_source();

} // namespace fenk::desktop
