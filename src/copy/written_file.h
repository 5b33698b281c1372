#pragma once

// Written files and source identities: what the copy engine hands to the VirusTotal scan session (WrittenFile) and
// to the failed-file ledger and retry planning (SourceIdentity).

#include <cstdint>
#include <filesystem>
#include <string>

#include "copy/staged_output.h"
#include "platform/file_identity.h"
#include "support/result.h"

namespace fenk::copy {

using platform::FileIdentity;

// One file the copy wrote and identified. It keeps the file's identity, size and
// modified time, not an open handle, so a copy of a hundred thousand files holds no
// descriptor for them; whoever uses it later checks the path still names the same
// file (written_file_unchanged).
struct WrittenFile {
    std::filesystem::path path; // the target's path; the copy loop puts the canonical one here
    FileIdentity identity;
    std::uint64_t size { 0 };
    std::uint64_t modified_ns { 0 };
};

// Identifies a file just committed: reads its facts through the committed handle
// (or takes those the commit read)
// (a folder or a link fails with the invalid-data error "not a regular file"), then
// reads the facts of its path without following a link at its end; another identity
// there fails with "path no longer names the written file", a path that reaches
// nothing with the not-found error. The committed handle stays the caller's.
Result<WrittenFile> read_written_file(CommittedFile const& committed);

// Whether facts read now (by the path, links not followed) still describe the written
// file: same identity, size and modified time.
bool written_file_unchanged(WrittenFile const& file, platform::FileFacts const& now);

// Which file a source path named at a given moment (the failed-file ledger and the
// retry planner keep it).
struct SourceIdentity {
    std::uint64_t volume { 0 };
    std::string file_index; // the 128-bit id in lower-case hexadecimal without leading zeros
    std::uint64_t size { 0 };
    std::uint64_t modified { 0 }; // nanoseconds since 1970; 0 for earlier times
};

SourceIdentity source_identity_from(platform::FileFacts const& facts);

// The identity of a source path, links followed; anything but a regular file fails
// with "not a regular file".
Result<SourceIdentity> capture_source_identity(std::filesystem::path const& path);

} // namespace fenk::copy
