#pragma once

// The JSON forms of the failed-file records that travel inside history entries
// (`nativeFailed`): written compactly with their keys in order, read by the records'
// rules (support/record_fields.h).

#include <expected>
#include <string>

#include "records/failed_ledger.h"
#include "support/json.h"
#include "support/record_fields.h"

namespace fenk::records {

Json failed_record_json(FailedRecord const& record);

std::expected<FailedRecord, std::string> read_failed_record(Json const& value, RecordSource const& source);

} // namespace fenk::records
