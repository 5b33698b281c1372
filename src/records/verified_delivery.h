#pragma once

// What the copy engine needs of Verified Delivery: the destination's volume check,
// the identity of each source taken at planning, the running digest of the bytes read
// during a copy, the proof of a stage before its commit, and the receipt journal.
// Every failure is an Error whose message reaches the user inside the engine's
// texts.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "copy/staged_output.h"
#include "copy/transfer_control.h"
#include "copy/transfer_pacer.h"
#include "ipc/app.h"
#include "platform/file_identity.h"
#include "platform/handles.h"
#include "support/result.h"

namespace fenk::records {

// The folder of the receipt journals ("verified-delivery" in the application-data
// directory), for a copy that turns Verified Delivery on; fails with the text that
// refuses the copy.
std::expected<std::filesystem::path, std::string> verified_delivery_folder(App const& app);

// The identity of a source file taken at planning: which file it was, its size and
// its last-write time.
struct PlannedIdentity {
    platform::FileIdentity identity;
    std::uint64_t size { 0 };
    std::uint64_t modified_ns { 0 };
};

// Refuses a destination that is not on a local volume with durable renames and
// stable file ids: "Verified Delivery requires a local desti...".
Result<void> require_local_ntfs(platform::FolderHandle const& folder);
Result<void> require_local_ntfs(platform::FileHandle const& file);

// Reads the identity of the source planned with `planned_size` bytes: "Verified
// Delivery requires regular files" for a folder or link, "Source changed after
// planning" for another size, or the operating-system error.
Result<PlannedIdentity> read_planned_identity(std::filesystem::path const& source, std::uint64_t planned_size);

// Checks an open source against its planned identity ("Source changed after
// planning").
Result<void> check_source_unchanged(platform::FileHandle const& source, PlannedIdentity const& planned);

// The running SHA-256 of the bytes read from one source during its copy.
class SourceDigest {
public:
    virtual ~SourceDigest() = default;
    virtual void update(std::span<std::byte const> bytes) = 0;
    // The number of bytes given to update so far.
    virtual std::uint64_t byte_count() const = 0;
};

std::unique_ptr<SourceDigest> start_source_digest();

// A flushed stage whose pages were dropped from the system's cache, so that reading it
// back meets the bytes on the device, not the ones just written. Only
// start_read_back makes one.
class StageReadBack {
public:
    platform::FileHandle const& stage() const { return *m_stage; }

private:
    explicit StageReadBack(platform::FileHandle const& stage)
        : m_stage(&stage)
    { }
    friend Result<StageReadBack> start_read_back(platform::FileHandle const& stage, std::uint64_t read_ahead);

    platform::FileHandle const* m_stage;
};

// Drops the cached pages of a stage the caller flushed and, with `read_ahead` bytes,
// asks the device for that many of them at once: several small stages read back one
// after another then wait for the device together, not each in turn.
Result<StageReadBack> start_read_back(platform::FileHandle const& stage, std::uint64_t read_ahead = 0);

// Proves a flushed stage: re-reads it from the device into `buffer`, compares its
// digest with the source's, and checks the source again ("Source changed after
// planning", "Source and staged output do not match"). Before every read it calls
// `wait_while_paused`, which waits out a pause and answers false once the copy is
// cancelled (the proof then fails with the interrupted kind).
Result<copy::VerifiedProof> verify_staged_output(SourceDigest& digest, StageReadBack const& stage,
    platform::FileHandle const& source, PlannedIdentity const& planned, std::span<std::byte> buffer,
    std::function<bool()> const& wait_while_paused);
// The same for a stage whose read-back starts here.
Result<copy::VerifiedProof> verify_staged_output(SourceDigest& digest, platform::FileHandle const& stage,
    platform::FileHandle const& source, PlannedIdentity const& planned, std::span<std::byte> buffer,
    std::function<bool()> const& wait_while_paused);

// The open journal of one Verified Delivery copy.
class ReceiptJournal;
struct ReceiptJournalCloser {
    // A journal dropped without finish_receipt_journal is closed without its
    // finished line.
    void operator()(ReceiptJournal* journal) const;
};
using ReceiptJournalHandle = std::unique_ptr<ReceiptJournal, ReceiptJournalCloser>;

// Creates "{transfer id}.jsonl" in `folder` (and the folder) with its started line.
Result<ReceiptJournalHandle> open_receipt_journal(
    std::filesystem::path const& folder, std::string_view transfer_id, std::uint64_t planned_files);

// Records one verified file by its relative path ("/" separators).
Result<void> append_file_evidence(
    ReceiptJournal& journal, std::string_view relative_path, copy::VerifiedProof const& proof);

// Writes the finished line and closes the journal.
Result<void> finish_receipt_journal(ReceiptJournalHandle journal, bool nothing_left_out);

} // namespace fenk::records
