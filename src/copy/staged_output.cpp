/*
 * Writes a file under a temporary name in its target's folder and renames it into place once its
 * bytes are flushed. A stage is created, filled by the write or copy functions, then committed
 * either directly, in a flush step and a rename step, or through a proof and a checked rename. A
 * non-empty stage name together with an open handle marks a stage as uncommitted; commits and
 * discards empty the name. Each commit first moves the stage into a local object, whose destructor
 * cleans up on any early return. File operations go through the open folder handle and a bare
 * name, while full paths serve for messages and results.
 */
#include "copy/staged_output.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <utility>

#include <fmt/format.h>

#include "copy/file_names.h"
#include "platform/file_identity.h"
#include "platform/os_error.h"
#include "platform/output_files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/log.h"
#include "support/path_bytes.h"

namespace fenk::copy {
namespace {

using std::filesystem::path;

constexpr std::string_view log_target = "app_lib::staged_output";

// Taken for every creation attempt of any stage in the process; the first is 0.
std::atomic<std::uint64_t> stage_counter { 0 };

Error invalid_input(std::string_view message) { return Error::custom(ErrorKind::InvalidInput, std::string(message)); }

// Links are not followed, so a link put under the name counts as another file even if it leads to
// the held one. When either side cannot be read the answer is false: a discard then leaves the
// name alone, and a proven commit fails.
bool names_same_file(OutputFolder const& folder, path const& name, platform::FileHandle const& handle)
{
    auto const held = platform::facts_of(handle);
    auto const named = platform::facts_at(folder.handle, name, platform::Links::DoNotFollow);
    return held && named && held->identity == named->identity;
}

// Windows refuses to replace a read-only file; so do we, for a target whose owner
// may not write it.
Result<void> refuse_read_only_target(OutputFolder const& folder, path const& name, char const* call)
{
    auto const facts = platform::facts_at(folder.handle, name, platform::Links::DoNotFollow);
    // Only the owner's write bit counts: 0444 & 0200 is 0 and is refused, 0644 & 0200 is 0200 and
    // passes. Links and other kinds of entry pass, and so does a target whose facts cannot be
    // read, which leaves the outcome to the calls that follow.
    if (facts && facts->kind == platform::EntryKind::RegularFile && (facts->permissions & 0200u) == 0)
        return std::unexpected(platform::os_error(call, EACCES, folder.path / name));
    return {};
}

void warn_unflushed_folder(OutputFolder const& folder, path const& saved, Error const& error)
{
    log::warn(log_target,
        fmt::format(
            "Cannot flush the folder after saving {}: {}", platform::path_text(folder.path / saved), error.message()));
}

// Renames the stage over the target and, unless the caller does it later, flushes the
// folder so the rename survives a crash. A folder that cannot be flushed does not undo
// a rename that happened.
Result<void> rename_into_place(OutputFolder const& folder, path const& stage_name, path const& target_name,
    Replace replace, FolderFlush flush = FolderFlush::AfterRename)
{
    // Checked again although create_stage_in did so, because the target may have changed while the
    // stage was being written. Without replace the rename itself refuses an existing target.
    if (replace == Replace::Yes)
        TRY(refuse_read_only_target(folder, target_name, "renameat"));
    TRY(platform::rename_at(folder.handle, stage_name, target_name, replace));
    if (flush == FolderFlush::AfterRename)
        if (auto const synced = platform::sync_folder(folder.handle); !synced)
            warn_unflushed_folder(folder, target_name, synced.error());
    return {};
}

Result<void> write_all_counted(
    StagedOutput& stage, std::span<std::byte const> bytes, TransferPacer* pacer, bool count_accounted)
{
    while (!bytes.empty()) {
        // A write may accept only part of what it is given: if 4 of 10 bytes are taken, the next
        // round starts at the fifth with 6 left. Empty input succeeds without a system call.
        auto const written
            = write_stage(stage, bytes.subspan(0, std::min<std::size_t>(bytes.size(), max_native_transfer)));
        if (!written)
            return std::unexpected(written.error()); // EINTR never reaches here: the layer retries it
        // Without this check a write that accepts nothing would repeat forever with the same
        // bytes.
        if (*written == 0)
            return std::unexpected(Error::custom(ErrorKind::WriteZero, "failed to write whole buffer"));
        // Counted after each accepted write, so when a later write fails the pacer still holds
        // what did reach the stage.
        if (pacer) {
            pacer->add_copied(*written);
            if (count_accounted)
                pacer->add_accounted(*written);
        }
        bytes = bytes.subspan(*written);
    }
    return {};
}

} // namespace

// A moved-from path has no guaranteed value, so the stage name is emptied explicitly. A name left
// behind would let the old object's destructor remove the file that the new one now owns.
StagedOutput::StagedOutput(StagedOutput&& other) noexcept
    : m_folder(std::move(other.m_folder))
    , m_target_name(std::move(other.m_target_name))
    , m_stage_name(std::exchange(other.m_stage_name, {}))
    , m_handle(std::move(other.m_handle))
    , m_replace(other.m_replace)
    , m_kind(other.m_kind)
{ }

StagedOutput& StagedOutput::operator=(StagedOutput&& other) noexcept
{
    if (this != &other) {
        // The stage held so far is removed first, while its name and handle still belong together.
        // The self-assignment test above keeps an object from discarding its own stage here.
        discard_stage(*this);
        m_folder = std::move(other.m_folder);
        m_target_name = std::move(other.m_target_name);
        m_stage_name = std::exchange(other.m_stage_name, {});
        m_handle = std::move(other.m_handle);
        m_replace = other.m_replace;
        m_kind = other.m_kind;
    }
    return *this;
}

StagedOutput::~StagedOutput() { discard_stage(*this); }

path StagedOutput::target() const { return m_folder ? m_folder->path / m_target_name : m_target_name; }

path StagedOutput::stage_path() const
{
    if (m_stage_name.empty() || !m_folder)
        return {};
    return m_folder->path / m_stage_name;
}

Result<StagedOutput> create_stage_in(
    OutputFolderRef folder, path const& target_name, Replace replace, StageKind kind, StageOptions const& options)
{
    // The name must be a single component, since it is resolved against the folder's handle: "a/b"
    // would reach into another folder, and "." or ".." would name a folder.
    if (!folder || target_name.empty() || target_name.has_parent_path() || target_name == "." || target_name == "..")
        return std::unexpected(invalid_input("destination has no folder"));

    std::optional<platform::ReplacedPermissions> permissions;
    auto const existing = platform::facts_at(folder->handle, target_name, platform::Links::DoNotFollow);
    if (!existing) {
        // A missing target is the normal case for a new file. Any other error ends the call before
        // a stage exists. An existing target with Replace::No is let through here and refused by
        // the rename at commit.
        if (existing.error().kind() != ErrorKind::NotFound)
            return std::unexpected(existing.error());
    } else if (replace == Replace::Yes && existing->kind == platform::EntryKind::RegularFile) {
        // Refusing now spares the caller from writing a whole file that the commit would turn
        // down.
        TRY(refuse_read_only_target(*folder, target_name, "openat"));
        permissions = TRY(platform::read_replaced_permissions(folder->handle, target_name));
    }

    StagedOutput stage;
    stage.m_folder = std::move(folder);
    stage.m_target_name = target_name;
    stage.m_replace = replace;
    stage.m_kind = kind;
    // The process's mask can take bits away from this mode at creation, which is one reason why a
    // replaced target's permissions are applied again through the handle below.
    unsigned const mode = permissions ? permissions->mode : options.new_file_mode;
    auto const access = kind == StageKind::Verified ? platform::FileAccess::ReadWrite : platform::FileAccess::Write;
    for (;;) {
        // The atomic counter gives concurrent stages in this process different names. A file left
        // by an earlier process with the same id can still hold one, and then the loop goes on to
        // the next number.
        path name = stage_file_name(path_bytes(target_name), platform::process_id(), stage_counter.fetch_add(1));
        auto created = platform::create_file_at(stage.m_folder->handle, name, access, mode);
        if (created) {
            // The name is stored only once the file was created, so a failed attempt cannot lead
            // the destructor to remove somebody else's file.
            stage.m_stage_name = std::move(name);
            stage.m_handle = std::move(*created);
            break;
        }
        if (created.error().kind() != ErrorKind::AlreadyExists)
            return std::unexpected(created.error());
    }
    if (permissions)
        TRY(platform::apply_replaced_permissions(stage.m_handle, *permissions)); // a failure discards the stage
    return stage;
}

Result<StagedOutput> create_stage(path const& target, Replace replace, StageKind kind, StageOptions const& options)
{
    // "report.txt" has no folder and "out/" has no file name, so both are refused before any
    // folder is opened.
    if (!target.has_filename() || !target.has_parent_path())
        return std::unexpected(invalid_input("destination has no folder"));
    auto folder = TRY(open_output_folder(target.parent_path()));
    return create_stage_in(std::move(folder), target.filename(), replace, kind, options);
}

Result<std::size_t> write_stage(StagedOutput& stage, std::span<std::byte const> bytes)
{
    // An oversized span is refused here, not shortened; the write-all functions cut their input to
    // this limit before they call.
    if (bytes.size() > max_native_transfer)
        return std::unexpected(invalid_input("native write is too large"));
    return platform::write_some(stage.handle(), bytes);
}

Result<void> write_stage_all(StagedOutput& stage, std::span<std::byte const> bytes)
{
    return write_all_counted(stage, bytes, nullptr, false);
}

Result<void> write_stage_all(StagedOutput& stage, std::string_view bytes)
{
    return write_stage_all(stage, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

Result<void> write_stage_chunk(
    StagedOutput& stage, std::span<std::byte const> bytes, TransferPacer& pacer, bool count_accounted)
{
    return write_all_counted(stage, bytes, &pacer, count_accounted);
}

Result<std::size_t> copy_chunk_to_stage(
    platform::FileHandle const& source, StagedOutput& stage, std::span<std::byte> buffer, TransferPacer& pacer)
{
    std::size_t const read = TRY(read_into(source, buffer));
    // Only the part of the buffer that the read filled is written. The bytes are counted as they
    // are written, not as they are read.
    if (read > 0)
        TRY(write_all_counted(stage, std::span<std::byte const>(buffer.data(), read), &pacer, true));
    return read;
}

Result<std::size_t> copy_range_to_stage(
    platform::FileHandle const& source, StagedOutput& stage, std::size_t max_bytes, TransferPacer& pacer)
{
    // A larger request is shortened to the limit, and the kernel may move less still, so callers
    // repeat the call until it returns 0.
    std::size_t const moved
        = TRY(platform::copy_range(source, stage.handle(), std::min<std::size_t>(max_bytes, max_native_transfer)));
    pacer.add_copied(moved);
    pacer.add_accounted(moved);
    return moved;
}

Result<std::size_t> read_into(platform::FileHandle const& file, std::span<std::byte> buffer)
{
    if (buffer.size() > max_native_transfer)
        return std::unexpected(invalid_input("native read is too large"));
    // A read into an empty buffer would return 0, which callers take for the end of the file.
    if (buffer.empty())
        return std::unexpected(invalid_input("empty copy buffer"));
    return platform::read_some(file, buffer);
}

Result<void> set_file_length(platform::FileHandle const& file, std::uint64_t length)
{
    // The system call takes a signed length, so a larger value would turn negative.
    if (length > static_cast<std::uint64_t>(LLONG_MAX))
        return std::unexpected(invalid_input("file is too large"));
    return platform::set_length(file, length);
}

Result<CommittedFile> commit_stage(StagedOutput&& stage, EngineProfile& profile)
{
    // Taken over here, so that every way out of a failed commit removes the stage.
    StagedOutput owned = std::move(stage);
    // The bytes are flushed before the rename; in the other order a crash could leave the target's
    // name on a file whose contents never reached the disk.
    TRY(flush_stage(owned, profile));
    return commit_flushed_stage(std::move(owned), profile, FolderFlush::AfterRename);
}

Result<void> flush_stage(StagedOutput& stage, EngineProfile& profile)
{
    // A stage that was moved from fails here as well, since its name is empty.
    if (!stage.m_handle.is_open() || stage.m_stage_name.empty())
        return std::unexpected(Error::custom(ErrorKind::Other, "the stage was already committed or discarded"));
    return time_phase(profile, Phase::Sync, [&] { return platform::sync_file(stage.m_handle); });
}

Result<CommittedFile> commit_flushed_stage(StagedOutput&& stage, EngineProfile& profile, FolderFlush flush)
{
    // From here on the caller's stage is spent, whether the commit succeeds or not. Nothing below
    // checks that flush_stage ran before, so that order is up to the caller.
    StagedOutput owned = std::move(stage);
    if (!owned.m_handle.is_open() || owned.m_stage_name.empty())
        return std::unexpected(Error::custom(ErrorKind::Other, "the stage was already committed or discarded"));
    TRY(time_phase(profile, Phase::Commit, [&] {
        return rename_into_place(*owned.m_folder, owned.m_stage_name, owned.m_target_name, owned.m_replace, flush);
    }));
    // Marks the stage as committed, so that the destructor of `owned` has no name left to remove
    // once the handle has moved into the result.
    owned.m_stage_name.clear();
    return CommittedFile {
        .folder = owned.m_folder,
        .name = owned.m_target_name,
        .path = owned.m_folder->path / owned.m_target_name,
        .handle = std::move(owned.m_handle),
    };
}

Result<VerifiedProof> prove_verified_stage(StagedOutput& stage, EngineProfile& profile,
    std::function<Result<VerifiedProof>(platform::FileHandle const& stage)> const& verify)
{
    if (!stage.m_handle.is_open() || stage.m_stage_name.empty())
        return std::unexpected(Error::custom(ErrorKind::Other, "the stage was already committed or discarded"));
    // Flushed before the proof, so that `verify` reads contents that have already been sent to the
    // device. A failure of either step leaves the stage with the caller, who may drop it.
    TRY(time_phase(profile, Phase::Sync, [&] { return platform::sync_file(stage.m_handle); }));
    return verify ? verify(stage.m_handle) : VerifiedProof {};
}

Result<CommittedFile> commit_proven_stage(
    StagedOutput&& stage, EngineProfile& profile, ProvenCommitInputs const& inputs)
{
    StagedOutput owned = std::move(stage);
    if (!owned.m_handle.is_open() || owned.m_stage_name.empty())
        return std::unexpected(Error::custom(ErrorKind::Other, "the stage was already committed or discarded"));
    // Both checks come before the rename, so a refused link or a cancel leaves the target
    // untouched. A cancel that arrives after the load below no longer stops the commit.
    if (inputs.check_links)
        TRY(inputs.check_links());
    if (inputs.cancelled && inputs.cancelled->load())
        return std::unexpected(Error::custom(ErrorKind::Interrupted, "Transfer cancelled"));

    // Linux has no rename by handle and no share modes: the stage's name must still
    // reach the open file before the rename, and the target's name must after it.
    TRY(time_phase(profile, Phase::Commit, [&]() -> Result<void> {
        if (!names_same_file(*owned.m_folder, owned.m_stage_name, owned.m_handle))
            return std::unexpected(
                Error::custom(ErrorKind::InvalidData, "the verified stage was replaced by another file"));
        TRY(rename_into_place(*owned.m_folder, owned.m_stage_name, owned.m_target_name, owned.m_replace, inputs.flush));
        // Emptied before the second check, because the rename has already happened: if that check
        // fails, the commit reports an error but whatever stands under the target's name is left
        // there.
        owned.m_stage_name.clear();
        if (!names_same_file(*owned.m_folder, owned.m_target_name, owned.m_handle))
            return std::unexpected(Error::custom(ErrorKind::InvalidData, "path no longer names the written file"));
        return {};
    }));
    return CommittedFile {
        .folder = owned.m_folder,
        .name = owned.m_target_name,
        .path = owned.m_folder->path / owned.m_target_name,
        .handle = std::move(owned.m_handle),
    };
}

void flush_committed_folder(OutputFolder const& folder, path const& saved)
{
    if (auto const synced = platform::sync_folder(folder.handle); !synced)
        warn_unflushed_folder(folder, saved, synced.error());
}

void discard_stage(StagedOutput& stage)
{
    if (stage.m_stage_name.empty() || !stage.m_folder) {
        stage.m_handle.close();
        return;
    }
    // Emptied before the removal, so that a second discard, such as the destructor's after an
    // explicit call, only closes the handle.
    auto const name = std::exchange(stage.m_stage_name, {});
    // Only our own file goes: a name that now reaches another file is left alone.
    bool const ours = !stage.m_handle.is_open() || names_same_file(*stage.m_folder, name, stage.m_handle);
    if (ours) {
        auto const removed = platform::remove_file_at(stage.m_folder->handle, name);
        // A stage that is already gone needs no warning, as there is nothing left to clean up.
        if (!removed && stage.verified() && removed.error().kind() != ErrorKind::NotFound)
            log::warn(log_target, fmt::format("Cannot remove the verified stage: {}", removed.error().message()));
    }
    // Closed last, because the identity check above needs the open handle.
    stage.m_handle.close();
}

Result<void> save_through_stage(
    path const& target, std::string_view bytes, Replace replace, StageOptions const& options)
{
    auto stage = TRY(create_stage(target, replace, StageKind::Plain, options));
    TRY(write_stage_all(stage, bytes));
    // A throwaway profile: commit_stage needs somewhere to add its times, and nobody reads them
    // here.
    EngineProfile profile;
    TRY(commit_stage(std::move(stage), profile));
    return {};
}

} // namespace fenk::copy
