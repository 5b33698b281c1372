#pragma once

// The file lists X11 file managers put on the clipboard: text/uri-list (RFC 2483) and
// GNOME's x-special/gnome-copied-files (a "copy" or "cut" line, then the URIs).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::platform {

struct ParsedFileList {
    std::vector<std::string> local_paths; // decoded paths of local file: URIs, in order
    std::uint32_t listed { 0 }; // every URI the list names
};

enum class FileListFormat { UriList, GnomeCopiedFiles };

ParsedFileList parse_file_list(std::string_view text, FileListFormat format);

// The path of a local file: URI (no host, or "localhost"), percent-decoded; empty for
// any other URI, and for one whose path would hold a NUL byte.
std::string local_path_of_uri(std::string_view uri);

} // namespace fenk::platform
