#pragma once

#include <filesystem>

#include "records/failed_ledger.h"
#include "support/result.h"

namespace fenk::records {

// The identity of the file at `path`, links followed: the operating-system error, or
// "not a regular file" for a folder, a link to one, or anything else that is no
// regular file.
Result<SourceIdentity> capture_source_identity(std::filesystem::path const& path);

} // namespace fenk::records
