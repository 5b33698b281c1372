#pragma once

#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace fenk::platform {

// Replaces `target` with `bytes` through a sibling file of a fixed name: the sibling
// is created new (create_fresh_sibling), written, flushed and renamed over the
// target. When the write fails its error is returned; when the rename fails the
// sibling is removed and the rename's error is returned. The target is never left half written.
Result<void> write_through_sibling(
    std::filesystem::path const& target, std::filesystem::path const& sibling, std::string_view bytes);

} // namespace fenk::platform
