#pragma once

// The staged-output writer. A file is written into a stage file beside
// its target (".{name}.{pid}-{counter}.fenk-part"), flushed, and renamed over the
// target only when complete, so no partial file ever stands under the target's name;
// an uncommitted stage is removed when it is dropped. The copy engine creates stages
// in folders of its DestinationTree; saved-workflows.json and exported receipts use
// the path forms at the end (create_stage, write_stage_all, commit_stage,
// save_through_stage).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "copy/engine_profile.h"
#include "copy/output_folder.h"
#include "copy/transfer_pacer.h"
#include "platform/file_identity.h"
#include "platform/handles.h"
#include "platform/output_files.h"
#include "support/result.h"

namespace fenk::copy {

using platform::Replace;

// A plain stage, or a Verified Delivery stage: opened for reading too, so that it can
// be read back and proven before its commit.
enum class StageKind : std::uint8_t { Plain, Verified };
enum class FolderFlush : std::uint8_t;

// One system call moves at most this many bytes (the Windows call's limit, kept).
inline constexpr std::uint64_t max_native_transfer = 4'294'967'295;

// A file just kept under its target's name: the folder it lies in, its name there,
// its full path and its still-open handle (the copy engine reads the written file's
// identity through it; other callers let it close).
struct CommittedFile {
    OutputFolderRef folder;
    std::filesystem::path name;
    std::filesystem::path path;
    platform::FileHandle handle;
    // The file's facts as read through the handle at the commit, when the commit read
    // them (a direct output does; its unnamed file had no other writer).
    std::optional<platform::FileFacts> facts;
};

struct StageOptions {
    // Permissions of a stage for a target that does not exist yet, before the
    // process's mask (the copy engine passes the source's permission bits, as cp
    // does). A stage that replaces a target takes that target's permissions instead.
    unsigned new_file_mode { 0666 };
};

struct ProvenCommitInputs;
struct VerifiedProof;

// The permissions of a new output for a source with these permission bits: the
// read, write and execute bits alone (no set-user-id, set-group-id or sticky bit),
// before the process's mask, as cp does.
inline unsigned new_output_mode(std::uint32_t source_permissions) { return source_permissions & 0777u; }

class StagedOutput {
public:
    StagedOutput(StagedOutput&& other) noexcept;
    StagedOutput& operator=(StagedOutput&& other) noexcept;
    StagedOutput(StagedOutput const&) = delete;
    StagedOutput& operator=(StagedOutput const&) = delete;
    // An uncommitted stage is discarded (removed).
    ~StagedOutput();

    std::filesystem::path target() const;
    // The stage file's full path; empty once committed or discarded.
    std::filesystem::path stage_path() const;
    std::filesystem::path const& stage_name() const { return m_stage_name; }
    std::filesystem::path const& target_name() const { return m_target_name; }
    OutputFolderRef const& folder() const { return m_folder; }
    platform::FileHandle const& handle() const { return m_handle; }
    Replace replace() const { return m_replace; }
    bool verified() const { return m_kind == StageKind::Verified; }

private:
    StagedOutput() = default;

    friend Result<StagedOutput> create_stage_in(OutputFolderRef folder, std::filesystem::path const& target_name,
        Replace replace, StageKind kind, StageOptions const& options);
    friend Result<CommittedFile> commit_stage(StagedOutput&& stage, EngineProfile& profile);
    friend Result<void> flush_stage(StagedOutput& stage, EngineProfile& profile);
    friend Result<CommittedFile> commit_flushed_stage(StagedOutput&& stage, EngineProfile& profile, FolderFlush flush);
    friend Result<VerifiedProof> prove_verified_stage(StagedOutput& stage, EngineProfile& profile,
        std::function<Result<VerifiedProof>(platform::FileHandle const& stage)> const& verify);
    friend Result<CommittedFile> commit_proven_stage(
        StagedOutput&& stage, EngineProfile& profile, ProvenCommitInputs const& inputs);
    friend void discard_stage(StagedOutput& stage);

    OutputFolderRef m_folder;
    std::filesystem::path m_target_name;
    std::filesystem::path m_stage_name; // emptied by a commit or a discard
    platform::FileHandle m_handle;
    Replace m_replace { Replace::No };
    StageKind m_kind { StageKind::Plain };
};

// Creates the stage for `target_name` in `folder`. With Replace::Yes and an existing
// target the stage takes the target's permissions (mode, owner, POSIX ACL); a target
// without its owner's write permission is refused with code 5, as Windows refuses a
// read-only file. A verified stage is opened for reading and writing. A stage name
// that is taken is skipped for the next counter value.
Result<StagedOutput> create_stage_in(OutputFolderRef folder, std::filesystem::path const& target_name, Replace replace,
    StageKind kind, StageOptions const& options = {});

// The same for a target path: its folder is opened (links in it followed). A path
// without a folder or without a name fails with "destination has no folder".
Result<StagedOutput> create_stage(
    std::filesystem::path const& target, Replace replace, StageKind kind, StageOptions const& options = {});

// One write system call; more than 4,294,967,295 bytes fail with "native write is too
// large" before anything is written.
Result<std::size_t> write_stage(StagedOutput& stage, std::span<std::byte const> bytes);
// Writes every byte; a write that accepts nothing fails with the write-zero error
// "failed to write whole buffer".
Result<void> write_stage_all(StagedOutput& stage, std::span<std::byte const> bytes);
Result<void> write_stage_all(StagedOutput& stage, std::string_view bytes);
// write_stage_all that adds every accepted write to the pacer: bytesCopied and the
// speed sample always, bytesAccounted when `count_accounted` is set.
Result<void> write_stage_chunk(
    StagedOutput& stage, std::span<std::byte const> bytes, TransferPacer& pacer, bool count_accounted);
// One read of at most the buffer from `source`, then every byte read written into the
// stage and counted (bytesCopied, bytesAccounted, sample). 0 means the source's end.
Result<std::size_t> copy_chunk_to_stage(
    platform::FileHandle const& source, StagedOutput& stage, std::span<std::byte> buffer, TransferPacer& pacer);

// The same moved inside the kernel (platform::copy_range): up to `max_bytes` from
// `source` into the stage, counted like copy_chunk_to_stage. 0 means the source's end.
Result<std::size_t> copy_range_to_stage(
    platform::FileHandle const& source, StagedOutput& stage, std::size_t max_bytes, TransferPacer& pacer);

// One read; a buffer of more than 4,294,967,295 bytes fails with "native read is too
// large", an empty one with "empty copy buffer" (invalid input).
Result<std::size_t> read_into(platform::FileHandle const& file, std::span<std::byte> buffer);
// Sets a file's length; more than the largest signed 64-bit value fails with "file is
// too large".
Result<void> set_file_length(platform::FileHandle const& file, std::uint64_t length);

// Flushes the stage (time to `syncMs`) and renames it over the target (time to
// `commitMs`): without replace an existing target, a dangling link included, fails
// with the already-exists error (code 183) and stays untouched. The folder is flushed
// after the rename. On every failure the stage is removed and the target is as it
// was. Callers outside the copy engine pass a fresh profile.
Result<CommittedFile> commit_stage(StagedOutput&& stage, EngineProfile& profile);

// Whether a commit flushes the folder after its rename. A caller that commits several
// stages may flush each folder once, after its last rename, with
// flush_committed_folder, before it reports any of them as saved.
enum class FolderFlush : std::uint8_t { AfterRename, ByCaller };

// commit_stage in two steps, for a copy that flushes stages on helper threads and
// renames them in its own order: flush_stage (syncMs; the stage stays uncommitted),
// then commit_flushed_stage (the rename, commitMs; the folder flushed as `flush` says).
// A failed rename removes the stage.
Result<void> flush_stage(StagedOutput& stage, EngineProfile& profile);
Result<CommittedFile> commit_flushed_stage(StagedOutput&& stage, EngineProfile& profile, FolderFlush flush);

// A verified stage's proof: the digest of what it holds, read back from the device.
struct VerifiedProof {
    std::string sha256; // 64 lower-case hexadecimal digits
    std::uint64_t byte_count { 0 };
    std::uint64_t verified_at_unix_ms { 0 };
};

// Flushes a verified stage (syncMs) and proves it with `verify` (Verified Delivery's
// verify_staged_output), which re-reads it through its handle. The stage stays
// uncommitted either way; a stage that is dropped unproven is removed.
Result<VerifiedProof> prove_verified_stage(StagedOutput& stage, EngineProfile& profile,
    std::function<Result<VerifiedProof>(platform::FileHandle const& stage)> const& verify);

struct ProvenCommitInputs {
    // check_no_links_in_destination for the full target path.
    std::function<Result<void>()> check_links;
    std::atomic<bool> const* cancelled { nullptr };
    FolderFlush flush { FolderFlush::AfterRename };
};

// Commits a proven stage: checks links, honours a cancel ("Transfer cancelled",
// interrupted), then renames the stage by its handle (commitMs): the stage's name must
// still name the open file before the rename, and the target must name it after
// ("path no longer names the written file"). On failure the stage is removed.
Result<CommittedFile> commit_proven_stage(
    StagedOutput&& stage, EngineProfile& profile, ProvenCommitInputs const& inputs);

// Flushes a folder that stages were renamed into; `saved` names the last of them for
// the warning "Cannot flush the folder after saving {}: {}", which is all a failure
// gives: the renames stand.
void flush_committed_folder(OutputFolder const& folder, std::filesystem::path const& saved);

// Removes an uncommitted stage, if its name still names the stage's own file, and
// closes the handle. A failure for a verified stage is the warning "Cannot remove the
// verified stage: {}"; for any other stage it is ignored.
void discard_stage(StagedOutput& stage);

// Writes a whole file through a stage: create, write all, commit (replacing the
// target only with `replace`), close. For saved-workflows.json (replace) and exported
// receipts (no replace: an existing file gives the already-exists error).
Result<void> save_through_stage(
    std::filesystem::path const& target, std::string_view bytes, Replace replace, StageOptions const& options = {});

} // namespace fenk::copy
