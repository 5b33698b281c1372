/*
 * Converts failed-file records to JSON and back, level by level: the record, its entries and each
 * entry's source identity. Writing has no error result, while reading checks each level against a
 * table of its fields and passes the first error straight up, so a caller gets a whole record or
 * none. The keys stand as separate text in the tables, the writers and the readers, so a renamed
 * key has to change in all three.
 */
#include "records/failed_record_json.h"

#include <array>

#include "ipc/json_decode.h"
#include "support/json_value.h"
#include "support/result.h"

namespace fenk::records {
namespace {

constexpr std::array<FieldSpec, 4> record_fields { { { "destination" }, { "symlinkMode" }, { "privacyGuard" },
    { "entries" } } };
// identity alone carries false here, and it is the one field whose pointer is tested before use;
// the others are dereferenced at once, so they rely on RecordFields::read refusing a missing key.
constexpr std::array<FieldSpec, 4> entry_fields { { { "source" }, { "relativeOutputPath" }, { "error" },
    { "identity", false } } };
constexpr std::array<FieldSpec, 4> identity_fields { { { "volume" }, { "fileIndex" }, { "size" }, { "modified" } } };

Json identity_json(SourceIdentity const& identity)
{
    Json json;
    json["volume"] = identity.volume;
    json["fileIndex"] = identity.file_index;
    json["size"] = identity.size;
    json["modified"] = identity.modified;
    return json;
}

std::expected<SourceIdentity, std::string> read_identity(Json const& value, RecordSource const& source)
{
    auto const fields = TRY(RecordFields::read(value, identity_fields, "struct SourceIdentity", source));
    // One member per statement: a TRY inside an aggregate initialiser would leave the
    // members built before it undestroyed.
    SourceIdentity identity;
    identity.volume = TRY(read_count(*fields.get("volume")));
    identity.file_index = TRY(read_text(*fields.get("fileIndex")));
    identity.size = TRY(read_count(*fields.get("size")));
    identity.modified = TRY(read_count(*fields.get("modified")));
    return identity;
}

std::expected<FailedEntry, std::string> read_entry(Json const& value, RecordSource const& source)
{
    auto const fields = TRY(RecordFields::read(value, entry_fields, "struct FailedEntry", source));
    FailedEntry entry;
    entry.source = TRY(read_text(*fields.get("source")));
    entry.relative_output_path = TRY(read_text(*fields.get("relativeOutputPath")));
    entry.error = TRY(read_text(*fields.get("error")));
    // A missing key and an explicit null both mean no identity; failed_record_json writes the
    // null.
    if (auto const* identity = fields.get("identity"); identity && !identity->is_null())
        entry.identity = TRY(read_identity(*identity, fields.child("identity")));
    return entry;
}

} // namespace

Json failed_record_json(FailedRecord const& record)
{
    // Starts as an array so that a record without failures writes [] and not null, which
    // read_failed_record would refuse.
    Json entries = Json::array();
    for (auto const& entry : record.entries) {
        Json json;
        json["source"] = entry.source;
        json["relativeOutputPath"] = entry.relative_output_path;
        json["error"] = entry.error;
        json["identity"] = entry.identity ? identity_json(*entry.identity) : Json(nullptr);
        entries.push_back(std::move(json));
    }
    Json json;
    json["destination"] = record.destination;
    json["symlinkMode"] = record.symlink_mode;
    json["privacyGuard"] = record.privacy_guard;
    json["entries"] = std::move(entries);
    return json;
}

std::expected<FailedRecord, std::string> read_failed_record(Json const& value, RecordSource const& source)
{
    auto const fields = TRY(RecordFields::read(value, record_fields, "struct FailedRecord", source));
    FailedRecord record;
    record.destination = TRY(read_text(*fields.get("destination")));
    record.symlink_mode = TRY(read_flag(*fields.get("symlinkMode")));
    record.privacy_guard = TRY(read_flag(*fields.get("privacyGuard")));
    Json const& entries = *fields.get("entries");
    // An empty array passes and gives a record without entries, but null or an object is refused.
    if (!entries.is_array())
        return std::unexpected(invalid_type(entries, "a sequence"));
    auto const entries_source = fields.child("entries");
    // One bad entry fails the whole record: if the second of three is malformed, index 1 is the
    // last one read.
    for (std::size_t index = 0; index < entries.size(); ++index)
        record.entries.push_back(TRY(read_entry(entries[index], nested_source(entries_source, index))));
    return record;
}

} // namespace fenk::records
