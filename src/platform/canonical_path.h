#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace fenk::platform {

// Whether `path` names a place without a current folder or drive to complete it: on
// Linux a path that begins with "/".
bool is_absolute_path(std::string_view path);

// The final form of an existing path: every link followed, "." and ".." resolved.
// Nothing is opened (a pipe or a device never blocks the caller). Fails with the
// operating-system error; a path that names nothing fails with code 2 or 3.
Result<std::string> canonical_path(std::string const& path);

} // namespace fenk::platform
