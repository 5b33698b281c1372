/*
 * Records which file a path names, so that a later step can tell whether it is still that file.
 * Facts come from an open handle or from a path, must describe a regular file when captured, and
 * are reduced to identity, size and modified time.
 */
#include "copy/written_file.h"

namespace fenk::copy {
namespace {

Error not_a_regular_file() { return Error::custom(ErrorKind::InvalidData, "not a regular file"); }

} // namespace

Result<WrittenFile> read_written_file(CommittedFile const& committed)
{
    auto const held = committed.facts ? *committed.facts : TRY(platform::facts_of(committed.handle));
    if (held.kind != platform::EntryKind::RegularFile)
        return std::unexpected(not_a_regular_file());
    // By its path, not through the folder's handle: a folder that another program moved
    // away still holds the file, but the path the copy reports no longer reaches it.
    auto const named = TRY(platform::facts_of_path(committed.path, platform::Links::DoNotFollow));
    // Only identity is compared here; the size and time returned are those in the handle's facts.
    if (named.identity != held.identity)
        return std::unexpected(Error::custom(ErrorKind::InvalidData, "path no longer names the written file"));
    return WrittenFile {
        .path = committed.path,
        .identity = held.identity,
        .size = held.size,
        .modified_ns = held.modified_ns,
    };
}

bool written_file_unchanged(WrittenFile const& file, platform::FileFacts const& now)
{
    // A rewrite in place keeps the identity, so size and modified time must match too.
    return now.kind == platform::EntryKind::RegularFile && now.identity == file.identity && now.size == file.size
        && now.modified_ns == file.modified_ns;
}

SourceIdentity source_identity_from(platform::FileFacts const& facts)
{
    return SourceIdentity {
        .volume = facts.identity.volume,
        .file_index = facts.identity.file_id_hex(),
        .size = facts.size,
        .modified = facts.modified_ns,
    };
}

Result<SourceIdentity> capture_source_identity(std::filesystem::path const& path)
{
    // A link to a regular file passes, and the identity recorded is its target's.
    auto const facts = TRY(platform::facts_of_path(path, platform::Links::Follow));
    if (facts.kind != platform::EntryKind::RegularFile)
        return std::unexpected(not_a_regular_file());
    return source_identity_from(facts);
}

} // namespace fenk::copy
