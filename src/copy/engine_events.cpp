#include "copy/engine_events.h"

#include <fmt/format.h>

#include "platform/paths.h"
#include "support/json_value.h"

namespace fenk::copy {

EngineEvents::EngineEvents(OutcomeBatch& batch, std::string transfer_id, std::span<PlanItem const> plan)
    : m_batch(batch)
    , m_transfer_id(std::move(transfer_id))
    , m_plan(plan)
{ }

void EngineEvents::emit_engine_event(std::string_view event, Json payload)
{
    if (event == "transfer-error") {
        auto const index = payload.find("fileIndex");
        if (index != payload.end() && index->is_number_unsigned() && index->get<std::uint64_t>() < m_plan.size()) {
            auto const& item = m_plan[index->get<std::size_t>()];
            // The source's own bytes: the failed-file ledger, which consumes this
            // event, reads the file's identity through them; written out as JSON the
            // text reads as the display form.
            auto const error = payload.find("error");
            m_batch.emit_batched("transfer-failed-entry",
                failed_entry_payload(m_transfer_id, platform::path_exact_text(item.source), output_text(item),
                    error != payload.end() ? *error : Json(nullptr)));
        }
    }
    m_batch.emit_batched(event, std::move(payload));
}

void EngineEvents::raise(FileRef file, std::string_view error, std::optional<std::string_view> kind)
{
    emit_engine_event("transfer-error", error_payload(file.name, error, file.index, kind));
}

std::string EngineEvents::fail_file(FileRef file, std::string_view message, std::string_view returned)
{
    raise(file, message);
    return fmt::format("{}: {}", file.name, returned);
}

std::string EngineEvents::fail_file(FileRef file, std::string_view message)
{
    return fail_file(file, message, message);
}

std::string EngineEvents::report_file_error(FileRef file, Error const& cause)
{
    auto text = cause.message();
    raise(file, text);
    return text;
}

std::string EngineEvents::report_path_error(FileRef file, Error const& cause)
{
    auto const text = cause.message();
    raise(file, text);
    return fmt::format("{}: {}", file.name, text);
}

std::string EngineEvents::report_read_error(FileRef file, Error const& cause)
{
    raise(file, fmt::format("Read error: {}", cause.message()));
    return cause.message();
}

std::string EngineEvents::report_copy_error(FileRef file, Error const& cause)
{
    raise(file, fmt::format("Copy error: {}", cause.message()));
    return cause.message();
}

std::string EngineEvents::report_write_error(FileRef file, Error const& cause)
{
    raise(file, fmt::format("Write error: {}", cause.message()));
    return cause.message();
}

std::string EngineEvents::report_save_error(FileRef file, Error const& cause)
{
    raise(file, fmt::format("Could not save the copy: {}", cause.message()));
    return cause.message();
}

std::string EngineEvents::report_commit_error(FileRef file, Error const& cause)
{
    raise(file, fmt::format("Could not save the copy; the existing file was left unchanged: {}", cause.message()));
    return cause.message();
}

std::string EngineEvents::report_resolve_written_error(FileRef file, Error const& cause)
{
    raise(file, fmt::format("Cannot resolve written file: {}", cause.message()));
    return cause.message();
}

std::string EngineEvents::report_mark_error(FileRef file, Error const& cause)
{
    auto const message
        = fmt::format("{}. It was not copied, so its security warning is not lost. Copy it to an NTFS drive instead.",
            cause.message());
    raise(file, message);
    return fmt::format("{}: {}", file.name, message);
}

std::string EngineEvents::report_verified_commit_error(FileRef file, Error const& cause)
{
    auto message = fmt::format("Verified Delivery could not commit this file: {}", cause.message());
    raise(file, message);
    return message;
}

std::string EngineEvents::report_gps_error(FileRef file, std::string_view reason)
{
    auto const message = fmt::format("GPS could not be removed from this photo ({}), so it was not copied. Turn off "
                                     "GPS removal to copy it unchanged.",
        reason);
    raise(file, message, "gps");
    return fmt::format("{}: {}", file.name, message);
}

} // namespace fenk::copy
