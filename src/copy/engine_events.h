#pragma once

// The engine's emit operation and its reporters. Every event after transfer-started
// (progress aside) goes through emit_engine_event, which first derives the failed
// entry of a transfer-error about a planned file, so that the ledger has it before
// anyone sees the error. The reporters turn one failed file into its transfer-error
// and give back the engine's failure text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "copy/outcome_batch.h"
#include "copy/plan_item.h"
#include "support/error.h"

namespace fenk::copy {

// The file an error is about: its relative output path as text and its index.
struct FileRef {
    std::string_view name;
    std::uint64_t index { 0 };
};

class EngineEvents {
public:
    EngineEvents(OutcomeBatch& batch, std::string transfer_id, std::span<PlanItem const> plan);

    void emit_engine_event(std::string_view event, Json payload);
    OutcomeBatch& batch() { return m_batch; }

    // Raises transfer-error with `message` and gives "{file}: {returned}".
    std::string fail_file(FileRef file, std::string_view message, std::string_view returned);
    // Raises transfer-error with `message` and gives "{file}: {message}".
    std::string fail_file(FileRef file, std::string_view message);

    // The reporters: each raises one transfer-error and gives the failure text.
    std::string report_file_error(FileRef file, Error const& cause);
    std::string report_path_error(FileRef file, Error const& cause);
    std::string report_read_error(FileRef file, Error const& cause);
    std::string report_copy_error(FileRef file, Error const& cause);
    std::string report_write_error(FileRef file, Error const& cause);
    std::string report_save_error(FileRef file, Error const& cause);
    std::string report_commit_error(FileRef file, Error const& cause);
    std::string report_resolve_written_error(FileRef file, Error const& cause);
    std::string report_mark_error(FileRef file, Error const& cause);
    std::string report_verified_commit_error(FileRef file, Error const& cause);
    // `reason` fills the Privacy Guard message; the event's kind is "gps".
    std::string report_gps_error(FileRef file, std::string_view reason);

private:
    void raise(FileRef file, std::string_view error, std::optional<std::string_view> kind = std::nullopt);

    OutcomeBatch& m_batch;
    std::string m_transfer_id;
    std::span<PlanItem const> m_plan;
};

} // namespace fenk::copy
