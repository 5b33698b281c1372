// The checks of Verified Delivery: the destination's volume, the identity of each
// planned source, and the proof of a stage before its commit. They run on the copy
// job's thread and write nothing.

#include <chrono>

#include "platform/file_identity.h"
#include "platform/output_files.h"
#include "platform/volume_file_system.h"
#include "records/receipt_rules.h"
#include "records/sha256.h"
#include "records/verified_delivery.h"
#include "shell/app_data.h"

namespace fenk::records {
namespace {

constexpr std::string_view not_local_ntfs
    = "Verified Delivery requires a local destination drive formatted as ext4, XFS, Btrfs, F2FS or NTFS";
constexpr std::string_view regular_files_only = "Verified Delivery requires regular files";
constexpr std::string_view source_changed = "Source changed after planning";
constexpr std::string_view no_match = "Source and staged output do not match";

Error regular_files_error() { return Error::custom(ErrorKind::InvalidInput, std::string(regular_files_only)); }
Error source_changed_error() { return Error::custom(ErrorKind::InvalidData, std::string(source_changed)); }

// The running digest of the bytes read from one source.
class Sha256SourceDigest final : public SourceDigest {
public:
    void update(std::span<std::byte const> bytes) override
    {
        m_sha.update(bytes);
        m_count += bytes.size();
    }
    std::uint64_t byte_count() const override { return m_count; }
    Sha256 const& sha() const { return m_sha; }

private:
    Sha256 m_sha;
    std::uint64_t m_count { 0 };
};

// On Linux "a local NTFS destination" is a local file system with durable renames
// and stable file ids: ext4, xfs, btrfs, f2fs, the kernel's NTFS drivers, and NTFS
// through FUSE (ntfs-3g). The file layer's classification of the mount says which.
Result<void> require_local_volume(Result<platform::VolumeFileSystem> volume)
{
    if (!volume)
        return std::unexpected(volume.error());
    if (volume->remote || !volume->stable_local)
        return std::unexpected(Error::custom(ErrorKind::Unsupported, std::string(not_local_ntfs)));
    return {};
}

Result<void> same_as_planned(platform::FileFacts const& facts, PlannedIdentity const& planned)
{
    if (facts.kind != platform::EntryKind::RegularFile)
        return std::unexpected(regular_files_error());
    if (facts.size != planned.size || facts.identity != planned.identity || facts.modified_ns != planned.modified_ns)
        return std::unexpected(source_changed_error());
    return {};
}

Result<std::uint64_t> unix_ms_now()
{
    auto const since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0)
        return std::unexpected(Error::custom(ErrorKind::Other, "The system clock is set before 1970."));
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

Error cancelled_error() { return Error::custom(ErrorKind::Interrupted, "Transfer cancelled"); }

} // namespace

std::expected<std::filesystem::path, std::string> verified_delivery_folder(App const& app)
{
    return shell::app_data_file(app, journal_folder_name);
}

Result<void> require_local_ntfs(platform::FolderHandle const& folder)
{
    return require_local_volume(platform::volume_file_system(folder));
}

Result<void> require_local_ntfs(platform::FileHandle const& file)
{
    return require_local_volume(platform::volume_file_system(file));
}

Result<PlannedIdentity> read_planned_identity(std::filesystem::path const& source, std::uint64_t planned_size)
{
    // Read without opening the file and without following a link: a link, a folder
    // or a device is no regular file, and the copy never follows one either.
    auto const facts = TRY(platform::facts_of_path(source, platform::Links::DoNotFollow));
    if (facts.kind != platform::EntryKind::RegularFile)
        return std::unexpected(regular_files_error());
    if (facts.size != planned_size)
        return std::unexpected(source_changed_error());
    return PlannedIdentity { .identity = facts.identity, .size = planned_size, .modified_ns = facts.modified_ns };
}

Result<void> check_source_unchanged(platform::FileHandle const& source, PlannedIdentity const& planned)
{
    return same_as_planned(TRY(platform::facts_of(source)), planned);
}

std::unique_ptr<SourceDigest> start_source_digest() { return std::make_unique<Sha256SourceDigest>(); }

Result<StageReadBack> start_read_back(platform::FileHandle const& stage, std::uint64_t read_ahead)
{
    // Only pages already written out go, which the caller's flush made sure of.
    TRY(platform::drop_cached_pages(stage));
    if (read_ahead > 0)
        platform::read_ahead(stage, 0, read_ahead);
    return StageReadBack(stage);
}

Result<copy::VerifiedProof> verify_staged_output(SourceDigest& digest, platform::FileHandle const& stage,
    platform::FileHandle const& source, PlannedIdentity const& planned, std::span<std::byte> buffer,
    std::function<bool()> const& wait_while_paused)
{
    auto const read_back = TRY(start_read_back(stage));
    return verify_staged_output(digest, read_back, source, planned, buffer, wait_while_paused);
}

Result<copy::VerifiedProof> verify_staged_output(SourceDigest& digest, StageReadBack const& read_back,
    platform::FileHandle const& source, PlannedIdentity const& planned, std::span<std::byte> buffer,
    std::function<bool()> const& wait_while_paused)
{
    auto const& stage = read_back.stage();
    auto const* running = dynamic_cast<Sha256SourceDigest const*>(&digest);
    if (!running)
        return std::unexpected(
            Error::custom(ErrorKind::Other, "the copy's digest was not made by start_source_digest"));
    if (buffer.empty())
        return std::unexpected(Error::custom(ErrorKind::InvalidInput, "empty copy buffer"));

    TRY(check_source_unchanged(source, planned));
    if (running->byte_count() != planned.size)
        return std::unexpected(source_changed_error());
    auto const copied = TRY(running->sha().digest_so_far());

    TRY(platform::seek_to(stage, 0));
    Sha256 reread;
    std::uint64_t count = 0;
    for (;;) {
        if (!wait_while_paused())
            return std::unexpected(cancelled_error());
        auto const read = TRY(platform::read_some(stage, buffer));
        if (read == 0)
            break;
        reread.update(buffer.first(read));
        count += read;
    }
    if (!wait_while_paused())
        return std::unexpected(cancelled_error());
    TRY(check_source_unchanged(source, planned));

    if (count != running->byte_count() || TRY(reread.digest_so_far()) != copied)
        return std::unexpected(Error::custom(ErrorKind::InvalidData, std::string(no_match)));
    auto const verified_at = TRY(unix_ms_now());
    return copy::VerifiedProof {
        .sha256 = hex_digest(copied), .byte_count = count, .verified_at_unix_ms = verified_at
    };
}

} // namespace fenk::records
