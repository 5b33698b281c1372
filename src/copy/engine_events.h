#pragma once

// The engine's emit operation and its reporters. Every event after transfer-started
// (progress aside) goes through emit_engine_event, which first derives the failed
// entry of a transfer-error about a planned file, so that the ledger has it before
// anyone sees the error. The reporters turn one failed file into the transfer-error it
// raises and the engine's failure; the loop raises it once it knows that no earlier
// file failed, so that a job ends with one end event.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "copy/outcome_batch.h"
#include "copy/plan_item.h"
#include "support/error.h"
#include "support/json_value.h"

namespace fenk::copy {

// The file an error is about: its relative output path as text and its index.
struct FileRef {
    std::string_view name;
    std::uint64_t index { 0 };
};

// One failed file: the transfer-error it raises (none for the few failures that end
// the copy without one) and the engine's failure, whose kind is its cause's.
struct FileFailure {
    std::optional<Json> event;
    Error error;
};

class EngineEvents {
public:
    EngineEvents(OutcomeBatch& batch, std::string transfer_id, std::span<PlanItem const> plan);

    void emit_engine_event(std::string_view event, Json payload);
    OutcomeBatch& batch() { return m_batch; }

    // Raises the failure's transfer-error, if it has one.
    void raise(FileFailure const& failure);

    // transfer-error with `message`; the failure reads "{file}: {returned}".
    FileFailure fail_file(FileRef file, std::string_view message, std::string_view returned);
    // transfer-error with `message`; the failure reads "{file}: {message}".
    FileFailure fail_file(FileRef file, std::string_view message);
    // transfer-error with `message`; the failure is `cause` read "{file}: {cause}".
    FileFailure fail_file(FileRef file, std::string_view message, Error const& cause);

    // The reporters: each gives one transfer-error and the failure.
    FileFailure report_file_error(FileRef file, Error const& cause);
    FileFailure report_path_error(FileRef file, Error const& cause);
    FileFailure report_read_error(FileRef file, Error const& cause);
    FileFailure report_copy_error(FileRef file, Error const& cause);
    FileFailure report_write_error(FileRef file, Error const& cause);
    FileFailure report_save_error(FileRef file, Error const& cause);
    FileFailure report_commit_error(FileRef file, Error const& cause);
    FileFailure report_resolve_written_error(FileRef file, Error const& cause);
    FileFailure report_mark_error(FileRef file, Error const& cause);
    FileFailure report_verified_commit_error(FileRef file, Error const& cause);
    // `reason` fills the Privacy Guard message; the event's kind is "gps".
    FileFailure report_gps_error(FileRef file, std::string_view reason);

private:
    // The event's kind names a full disk for the page, and Privacy Guard's refusals.
    static Json error_event(FileRef file, std::string_view error, ErrorKind cause);

    OutcomeBatch& m_batch;
    std::string m_transfer_id;
    std::span<PlanItem const> m_plan;
};

} // namespace fenk::copy
