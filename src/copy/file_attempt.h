#pragma once

// One attempt at one planned file, and how an output route ends it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "copy/direct_output.h"
#include "copy/engine_events.h"
#include "copy/plan_item.h"
#include "copy/staged_output.h"
#include "copy/transfer_events.h"
#include "platform/download_mark.h"
#include "platform/handles.h"
#include "platform/output_files.h"
#include "records/verified_delivery.h"

namespace fenk::copy {

// One attempt at one planned file.
struct FileAttempt {
    std::size_t index { 0 };
    PlanItem const* item { nullptr };
    std::string name; // the relative output path as text, for events
    std::filesystem::path relative; // below the destination (keep both changes its name)
    std::filesystem::path folder; // the folder of `relative` (empty for the destination itself)
    std::filesystem::path output; // the destination joined with `relative`
    unsigned attempt { 0 };
    bool overwrite { false }; // the user chose to replace an existing file
    bool conflict_resolved { false }; // overwrite or keep both
    bool existed_before { false }; // something stood at the output path when it was created
    NameSeen output_seen { NameSeen::Unchecked }; // nothing stood at the output when it was first looked at
    std::uint64_t copied_at_start { 0 }; // the pacer's bytesCopied when the file began
    std::uint64_t accounted_at_start { 0 }; // the pacer's bytesAccounted when the file began
    platform::FileHandle source;
    // The open source's facts before the copy (its permissions give the new file's).
    std::optional<platform::FileFacts> source_before;
    // Its downloaded-from-the-internet mark, read when it was opened.
    Result<platform::DownloadMark> mark { platform::DownloadMark {} };
    // Its bytes, when the helper thread wrote them ahead into an unnamed output.
    std::optional<DirectOutput> written_ahead;

    FileRef ref() const { return { name, index }; }
};

// How an output path ended.
struct WrittenOutput {
    CommittedFile committed;
    std::optional<GpsOutcome> gps;
    WriteKind write { WriteKind::Flushed };
    std::optional<VerifiedProof> proof;
};
// A file whose bytes are all written, to wait in the commit queue for its turn: a stage
// to flush (and, with the digest of its source, to prove) or an unnamed direct output
// that only keeps its place behind the files before it.
struct QueuedOutput {
    std::variant<StagedOutput, DirectOutput> output;
    std::unique_ptr<records::SourceDigest> digest; // Verified Delivery only
    std::optional<GpsOutcome> gps;
};
struct RetryFile { };
struct CancelFile { };
using OutputStep = std::variant<WrittenOutput, QueuedOutput, RetryFile, CancelFile>;
// The error is the file's failure, its transfer-error not yet raised.
using OutputResult = std::expected<OutputStep, FileFailure>;

} // namespace fenk::copy
