#pragma once

// A path as the core stores, compares and cuts it: a byte string. Where the
// system's paths are bytes (Linux) these are the path's own bytes, unchanged;
// where they are UTF-16 text (Windows) they are its UTF-8 form. Use these in
// place of path::native(), whose type differs between the two.

#include <filesystem>
#include <string>
#include <string_view>

namespace fenk {

std::string path_bytes(std::filesystem::path const& path);
std::filesystem::path path_from_bytes(std::string_view bytes);

} // namespace fenk
