/*
 * Turns each copy failure into a FileFailure, which pairs a JSON event for the page with an Error
 * for the caller. The fail_file and report functions only build that pair and send nothing. raise
 * sends the event through emit_engine_event, which puts it in the shared batch and adds a
 * failed-file entry for a transfer error. A failure that is built but not raised here thus leaves
 * no event in the batch.
 */
#include "copy/engine_events.h"

#include <fmt/format.h>

#include "platform/paths.h"
#include "support/json_value.h"

namespace fenk::copy {
namespace {

// The transfer-error kind of a failure for want of room, which the page explains.
constexpr std::string_view disk_full_error_kind = "disk_full";

} // namespace

EngineEvents::EngineEvents(OutcomeBatch& batch, std::string transfer_id, std::span<PlanItem const> plan)
    : m_batch(batch)
    , m_transfer_id(std::move(transfer_id))
    , m_plan(plan)
{ }

void EngineEvents::emit_engine_event(std::string_view event, Json payload)
{
    if (event == "transfer-error") {
        auto const index = payload.find("fileIndex");
        // The type is checked before the value is read, since get throws on a value that is not a
        // number. With a plan of 3 items, a fileIndex of 3 adds no entry, but the event itself is
        // still sent below.
        if (index != payload.end() && index->is_number_unsigned() && index->get<std::uint64_t>() < m_plan.size()) {
            auto const& item = m_plan[index->get<std::size_t>()];
            // The source's own bytes: the failed-file ledger, which consumes this
            // event, reads the file's identity through them; written out as JSON the
            // text reads as the display form.
            auto const error = payload.find("error");
            // The entry goes into the batch ahead of its transfer-error event. An event without an
            // "error" field gives the entry a null.
            m_batch.emit_batched("transfer-failed-entry",
                failed_entry_payload(m_transfer_id, platform::path_exact_text(item.source()), output_text(item),
                    error != payload.end() ? *error : Json(nullptr)));
        }
    }
    // The payload may be moved only here, because the lookups above point into it.
    m_batch.emit_batched(event, std::move(payload));
}

void EngineEvents::raise(FileFailure const& failure)
{
    if (failure.event)
        emit_engine_event("transfer-error", *failure.event);
}

Json EngineEvents::error_event(FileRef file, std::string_view error, ErrorKind cause)
{
    // Only StorageFull adds an error kind to the event; other causes send none. Callers must pass
    // the original cause's kind, or a full disk looks like any other failure.
    return error_payload(file.name, error, file.index,
        cause == ErrorKind::StorageFull ? std::optional<std::string_view>(disk_full_error_kind) : std::nullopt);
}

// `message` goes into the event and `returned` into the Error, after the file's name: "a.jpg" and
// "no access" give "a.jpg: no access". Both sides get the kind Other, so a failure that may be a
// full disk needs the overload that takes a cause.
FileFailure EngineEvents::fail_file(FileRef file, std::string_view message, std::string_view returned)
{
    return { error_event(file, message, ErrorKind::Other),
        Error::custom(ErrorKind::Other, fmt::format("{}: {}", file.name, returned)) };
}

FileFailure EngineEvents::fail_file(FileRef file, std::string_view message)
{
    return fail_file(file, message, message);
}

FileFailure EngineEvents::fail_file(FileRef file, std::string_view message, Error const& cause)
{
    // `message` appears in the event alone. The Error carries the cause's own text behind the
    // file's name.
    return { error_event(file, message, cause.kind()), cause.with_prefix(fmt::format("{}: ", file.name)) };
}

FileFailure EngineEvents::report_file_error(FileRef file, Error const& cause)
{
    // The cause is returned without the file's name, unlike in report_path_error, where the name
    // is put in front.
    return { error_event(file, cause.message(), cause.kind()), cause };
}

FileFailure EngineEvents::report_path_error(FileRef file, Error const& cause)
{
    return { error_event(file, cause.message(), cause.kind()), cause.with_prefix(fmt::format("{}: ", file.name)) };
}

FileFailure EngineEvents::report_read_error(FileRef file, Error const& cause)
{
    // The prefix is for the event only, and the cause goes back unchanged. The copy, write, save,
    // commit and resolve reports below follow the same pattern.
    return { error_event(file, fmt::format("Read error: {}", cause.message()), cause.kind()), cause };
}

FileFailure EngineEvents::report_copy_error(FileRef file, Error const& cause)
{
    return { error_event(file, fmt::format("Copy error: {}", cause.message()), cause.kind()), cause };
}

FileFailure EngineEvents::report_write_error(FileRef file, Error const& cause)
{
    return { error_event(file, fmt::format("Write error: {}", cause.message()), cause.kind()), cause };
}

FileFailure EngineEvents::report_save_error(FileRef file, Error const& cause)
{
    return { error_event(file, fmt::format("Could not save the copy: {}", cause.message()), cause.kind()), cause };
}

FileFailure EngineEvents::report_commit_error(FileRef file, Error const& cause)
{
    // The text tells the user that the existing file is untouched, so this report fits only
    // failures that come before the target is replaced.
    return { error_event(file,
                 fmt::format("Could not save the copy; the existing file was left unchanged: {}", cause.message()),
                 cause.kind()),
        cause };
}

FileFailure EngineEvents::report_resolve_written_error(FileRef file, Error const& cause)
{
    return { error_event(file, fmt::format("Cannot resolve written file: {}", cause.message()), cause.kind()), cause };
}

FileFailure EngineEvents::report_mark_error(FileRef file, Error const& cause)
{
    // The cause's message opens the sentence and must not end with a full stop of its own. Here
    // the Error repeats the whole explanation, with the cause's kind kept.
    auto const message
        = fmt::format("{}. It was not copied, so its security warning is not lost. Copy it to an NTFS drive instead.",
            cause.message());
    return { error_event(file, message, cause.kind()),
        Error::custom(cause.kind(), fmt::format("{}: {}", file.name, message)) };
}

FileFailure EngineEvents::report_verified_commit_error(FileRef file, Error const& cause)
{
    // The prefixed text goes into both the event and the Error, while the event's kind is still
    // taken from the bare cause.
    auto const prefixed = cause.with_prefix("Verified Delivery could not commit this file: ");
    return { error_event(file, prefixed.message(), cause.kind()), prefixed };
}

FileFailure EngineEvents::report_gps_error(FileRef file, std::string_view reason)
{
    auto const message = fmt::format("GPS could not be removed from this photo ({}), so it was not copied. Turn off "
                                     "GPS removal to copy it unchanged.",
        reason);
    // Calls error_payload directly because the kind is "gps" whatever the reason, and error_event
    // could only give the full-disk kind or none.
    return { error_payload(file.name, message, file.index, "gps"),
        Error::custom(ErrorKind::InvalidData, fmt::format("{}: {}", file.name, message)) };
}

} // namespace fenk::copy
