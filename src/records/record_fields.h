#pragma once

// How the records' files are read: a record is an object (or an array of its values
// in key order) whose known keys each appear at most once, whose required keys are
// present, and whose counts are plain non-negative JSON integers (5.0, 1e2 and -1 are
// refused). Keys a record does not know are skipped. The messages follow the JSON
// reader's usual wording ("missing field `id`", "duplicate field `id`", "invalid
// type: floating point `5.0`, expected u64").

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"

namespace fenk::records {

struct FieldSpec {
    std::string_view key;
    bool required { true };
};

// Where a record sits in the document it was read from, and the keys the reader met
// twice anywhere in that document (parse_json_noting_repeats).
struct RecordSource {
    JsonPath path;
    std::span<RepeatedKey const> repeated_keys;
};

class RecordFields {
public:
    // Reads `value` as a record of `fields` named `expecting` in messages ("struct
    // HistoryEntry"). In the array form the values stand in key order; a missing
    // trailing optional value is absent, and more values than keys are refused.
    static std::expected<RecordFields, std::string> read(
        Json const& value, std::span<FieldSpec const> fields, std::string_view expecting, RecordSource const& source);

    // The value of a known key; null when the key is absent.
    Json const* get(std::string_view key) const;
    // Where the value of `key` sits, for reading a record nested in it.
    RecordSource child(std::string_view key) const;

private:
    std::span<FieldSpec const> m_fields;
    std::vector<Json const*> m_values; // by field, null when absent
    RecordSource m_source;
    bool m_array_form { false };
};

// The value of a plain JSON integer from 0 to 2^64 - 1.
std::expected<std::uint64_t, std::string> read_count(Json const& value);
// Any JSON number.
std::expected<double, std::string> read_number(Json const& value);
std::expected<bool, std::string> read_flag(Json const& value);
std::expected<std::string, std::string> read_text(Json const& value);
std::expected<std::vector<std::string>, std::string> read_texts(Json const& value);

// `source` with `step` added to its path.
RecordSource nested_source(RecordSource const& source, std::variant<std::string, std::size_t> step);

} // namespace fenk::records
