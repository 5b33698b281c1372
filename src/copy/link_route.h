#pragma once

// The link route: in link mode a file's output is a symbolic link to its source.

#include <filesystem>

#include "copy/output_folder.h"
#include "platform/file_identity.h"
#include "platform/output_files.h"
#include "support/result.h"

namespace fenk::copy {

// Makes the link `name` in `folder`, pointing at `source`, and gives the new entry's
// identity. Without replace an existing entry fails with the already-exists error;
// with it, the link is made aside under a hidden name and renamed over the entry in
// one step, so the old entry stays until the new one is whole.
Result<platform::FileIdentity> make_link_at(OutputFolder const& folder, std::filesystem::path const& name,
    std::filesystem::path const& source, platform::Replace replace);

} // namespace fenk::copy
