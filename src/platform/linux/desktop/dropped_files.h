#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fenk::desktop {

// The paths of the files a dropped text/uri-list names, in order. Addresses that are
// not files of this machine have no path here and are left out.
std::vector<std::string> dropped_file_paths(std::string_view uri_list);

} // namespace fenk::desktop
