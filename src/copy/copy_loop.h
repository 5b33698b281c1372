#pragma once

// The per-file copy loop: the state that planning builds for it, and its steps. One
// class whose steps are spread over files by purpose: copy_loop.cpp (the loop, links,
// the finish of a written file, cancel and end), conflict_question.cpp (a name that
// exists already), file_output.cpp (the choice of output route and the context it is
// given) and commit_queue.cpp (written files waiting for their flush, proof and commit
// in plan order). The output routes are units of their own (direct_route,
// staged_route, verified_route, link_route), and every byte goes through the byte
// pump.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "copy/bulk_strategy.h"
#include "copy/byte_pump.h"
#include "copy/destination_tree.h"
#include "copy/direct_output.h"
#include "copy/direct_route.h"
#include "copy/engine_events.h"
#include "copy/file_attempt.h"
#include "copy/proof_queue.h"
#include "copy/shell_notices.h"
#include "copy/source_prefetch.h"
#include "copy/staged_output.h"
#include "copy/staged_route.h"
#include "copy/stages_ahead.h"
#include "copy/transfer_engine.h"
#include "copy/transfer_pacer.h"
#include "records/verified_delivery.h"

namespace fenk::copy {

// Written files are flushed (and verified ones proven) on this many helper threads
// (two let one file's read-back overlap another's flush; more make the flushes of
// small files slower here), and at most this many files, holding at most this many
// bytes, wait for their flush, proof or commit before the copy waits for the first of
// them.
inline constexpr std::size_t proof_threads = 2;
inline constexpr std::size_t proofs_in_flight = 32;
inline constexpr std::uint64_t bytes_in_flight = 2'147'483'648;
// Files whose helper work is done are committed together, once this many are ready or
// this long after the last commit: each batch flushes each of its folders once.
inline constexpr std::size_t commit_batch = 16;
// Verified files up to this size are proven in groups (see ProofQueue). A Verified
// Delivery copy lets more files wait and commits more at once, so that its groups fill
// and fewer folder flushes share the file system's journal with the files' own.
inline constexpr std::uint64_t grouped_proof_limit = 1'048'576;
inline constexpr std::size_t verified_proofs_in_flight = 64;
inline constexpr std::size_t verified_commit_batch = 32;
inline constexpr std::chrono::milliseconds commit_interval { 100 };

// The Verified Delivery records of one job.
struct VerifiedRecords {
    std::vector<records::PlannedIdentity> identities; // by plan index
    records::ReceiptJournalHandle journal;
};

// A written file waiting in the commit queue: its attempt, its output, and for a
// verified file the digest of its source as it was read.
struct PendingCommit final : ProofQueue::Job {
    PendingCommit(FileAttempt written, QueuedOutput queued, records::PlannedIdentity const* identity);

    // A small verified stage is proven in a group with others.
    bool joins_groups() const override;
    // Flushes a verified stage and starts reading it back from the device.
    void prepare(ProofQueue::WaitWhilePaused const& wait_while_paused) override;
    // Proves a verified stage, or flushes a plain one; a direct output has nothing to do.
    void prove(std::span<std::byte> buffer, ProofQueue::WaitWhilePaused const& wait_while_paused) override;
    void proven() override
    {
        if (at_proof && verified())
            at_proof(attempt.index, ProofMoment::Ended);
    }
    bool direct() const { return std::holds_alternative<DirectOutput>(output); }
    bool verified() const { return digest != nullptr; }
    // What a cancel removes: the stage, or the direct output's would-be name.
    std::filesystem::path partial_path() const;

    FileAttempt attempt;
    std::variant<StagedOutput, DirectOutput> output;
    std::unique_ptr<records::SourceDigest> digest;
    records::PlannedIdentity const* planned { nullptr };
    std::optional<GpsOutcome> gps;
    EngineProfile profile; // the helper's own time, added to the job's when it is taken back
    std::optional<Result<void>> ready; // the helper's flush or proof
    std::optional<records::StageReadBack> read_back; // a verified stage flushed by prepare
    std::optional<VerifiedProof> proof;
    std::function<void(std::size_t file_index, ProofMoment moment)> at_proof; // tests' view of a proof
};

class CopyLoop {
public:
    struct Setup {
        EngineHandles const& handles;
        TransferInputs const& inputs;
        Plan const& plan;
        std::uint64_t total_bytes { 0 };
        bool nothing_left_out { true };
        DestinationTree tree;
        OutcomeBatch& batch;
        EngineEvents& events;
        std::unique_ptr<ShellNotifier> notifier;
        std::optional<VerifiedRecords> verified;
    };

    explicit CopyLoop(Setup setup);

    Result<void> run();

private:
    Result<void> run_files();
    // Proving: handed to the proof queue, to be committed later.
    enum class FileEnd : std::uint8_t { Done, Proving, Retry, Cancelled };
    // A partial file's path and the relative output path of its file.
    using PartialOutput = std::pair<std::filesystem::path, std::string>;
    using FileResult = std::expected<FileEnd, FileFailure>;

    // copy_loop.cpp
    FileResult copy_file(std::size_t index, unsigned first_attempt);
    FileResult copy_attempt(FileAttempt& attempt);
    FileResult make_link(FileAttempt& attempt);
    FileResult prepare_copy(FileAttempt& attempt);
    FileResult finish_written(FileAttempt& attempt, WrittenOutput written);
    // Ends the copy as cancelled; `stopped_commit` is the file whose commit the cancel
    // stopped, when it did.
    Result<void> cancel(std::optional<PartialOutput> stopped_commit = std::nullopt);
    Result<void> end();
    // Removes the stages made ahead before the copy's end event: no file is left for them.
    void drop_stages_ahead();
    Result<void> check_output_path(FileAttempt const& attempt, bool verified);
    Result<void> check_output_path_once_per_folder(FileAttempt const& attempt, bool verified);
    Result<std::optional<platform::FileFacts>> output_facts(FileAttempt const& attempt, NameSeen* seen = nullptr);
    Result<void> create_output_folders(FileAttempt const& attempt);
    Result<OutputFolderRef> output_folder(FileAttempt const& attempt);
    // The folder part of a planned relative output path.
    std::filesystem::path const& folder_of(std::string_view relative);
    void push_outcome(FileAttempt const& attempt, OutcomeStatus status, std::optional<GpsOutcome> gps,
        std::optional<WriteKind> write);
    void remember_written(platform::FileIdentity const& identity);

    // conflict_question.cpp
    // Nothing when the copy goes on with the answer; otherwise how the file ended.
    std::expected<std::optional<FileEnd>, FileFailure> settle_conflict(FileAttempt& attempt);
    // The user's answer, or nothing when the copy was cancelled meanwhile.
    std::optional<ConflictAnswer> ask_conflict(
        FileAttempt const& attempt, std::uint64_t source_modified, platform::FileFacts const& target);
    bool written_by_this_copy(FileAttempt const& attempt);

    // file_output.cpp
    OutputResult write_output(FileAttempt& attempt);
    RouteContext route_context(FileAttempt const& attempt);
    void note_step_down(std::optional<std::string> const& reason);

    // commit_queue.cpp
    void queue_output(FileAttempt attempt, QueuedOutput queued);
    // Whether a file of this copy waits in the queue to take the name `output`.
    bool awaits_name(std::filesystem::path const& output);
    // How far the commit of queued files waits: not at all (only files whose helper
    // work is done are committed), for the first file in the queue, or for every file.
    enum class ProvenWait : std::uint8_t { None, First, All };
    void commit_proven(ProvenWait wait);
    // Gives a queued file its name; `path_refused` tells a link found on its path.
    Result<CommittedFile> commit_pending(PendingCommit& job, bool& path_refused);
    FileFailure report_commit_failure(PendingCommit const& job, Error const& cause, bool path_refused);
    bool proofs_full();
    // Whether enough files are ready, or enough time has passed, for a commit.
    bool commit_due();
    // Between the chunks of a large plain file: commits the files before it that are
    // due, so that a long file does not hold their commits back.
    void commit_while_writing();
    // The first file in the commit queue once its helper work is done; with `wait` it
    // waits for that (nothing when the queue is empty).
    std::unique_ptr<PendingCommit> take_proven(bool wait);
    static constexpr std::chrono::milliseconds proof_poll { 50 };

    // Shared by the steps.
    bool wait_while_paused();
    bool throttle(std::uint64_t bytes);
    void emit_progress(FileAttempt const& attempt, bool force);
    void emit_progress_at(std::size_t index, bool force);

    ProgressSink progress_sink();
    bool cancelled() const { return m_handles.control.cancelled.load(); }

    EngineHandles const& m_handles;
    TransferInputs const& m_inputs;
    Plan const& m_plan;
    std::uint64_t m_total_bytes;
    bool m_nothing_left_out;
    DestinationTree m_tree;
    OutcomeBatch& m_batch;
    EngineEvents& m_events;
    std::unique_ptr<ShellNotifier> m_notifier;
    std::optional<VerifiedRecords> m_verified;
    // Written files between their bytes and their commit; after m_verified, whose
    // planned identities they use.
    std::optional<ProofQueue> m_proofs;
    // Verified stages made ahead of their files, off the copy's thread.
    std::optional<StagesAhead> m_stages_ahead;
    MonotonicClock::time_point m_last_commit { MonotonicClock::now() };
    // The file that stopped the commits of proven files, and how: a retry or a cancel
    // of that file, or its failure. The loop acts on it between files, and only there
    // raises its transfer-error, so that no end event precedes the current file's last
    // events.
    struct ProvenStop {
        std::size_t index { 0 };
        unsigned attempt { 0 };
        std::uint64_t copied_at_start { 0 };
        std::uint64_t accounted_at_start { 0 };
        std::variant<FileEnd, FileFailure> end;
        // Its stage and relative output path, for a cancel's partialFileCleaned.
        std::optional<PartialOutput> partial;
    };
    std::optional<ProvenStop> m_proven_stop;
    // Files skipped at a conflict, and the answers that let a file be written, by
    // plan index: files after one that starts again are not asked twice.
    std::unordered_set<std::size_t> m_skipped;
    std::unordered_map<std::size_t, ConflictAnswer> m_answers;
    std::unordered_map<std::size_t, ConflictAnswer> m_replayed_answers;

    // Before m_sources, whose write-ahead thread uses it.
    DirectRoute m_direct;
    SourcePrefetch m_sources;
    StagedRoute m_staged;
    TransferPacer m_pacer;
    std::vector<std::byte> m_copy_buffer;
    ChunkBuffer m_direct_buffer;
    // The partial file being written and the relative output path of its file.
    std::optional<PartialOutput> m_partial;
    std::optional<GpsOutcome> m_default_gps;
    bool m_stepped_down { false };
    // The output folder whose path was last found free of links (relative to the
    // destination; none yet when empty).
    std::optional<std::string> m_link_checked_folder;
    // The last planned file's folder, as bytes and as a path.
    std::optional<std::pair<std::string, std::filesystem::path>> m_last_folder;
    std::uint64_t m_files_completed { 0 };
    // Every file and link this copy wrote, so that a later file of the same copy never
    // replaces it.
    struct IdentityHash {
        std::size_t operator()(platform::FileIdentity const& id) const;
    };
    std::unordered_set<platform::FileIdentity, IdentityHash> m_written;
};

} // namespace fenk::copy
